/*
 * Measures the program's start by running this executable again as a child that opens the real
 * main window. The child prints one number, its time from main() to the first grid paint, and
 * ends; the parent takes the time at which that line arrives. Each run makes one start with a copy
 * of the file and one without, each in a temporary folder of its own. The parent's figures become
 * the table rows, the child's own figures go into a note.
 */
#include "StartupMeasurement.h"

#include "BenchContext.h"
#include "PaintProbe.h"
#include "Program.h"
#include "StringGridView.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace {

// Applies to each single wait for the child, not to its whole life.
constexpr int ChildTimeoutMs = 300000;

struct Start
{
    // From the parent's call to start the process until the child said it
    // has painted.
    double ms = 0;
    // The child's own part of it, from entering main().
    double inMainMs = 0;
};

// Standard output carries nothing but the figure the parent parses; the child's error output goes
// straight to the parent's, so its messages stay visible.
Start startChild(const QString& addressFile)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString self = QCoreApplication::applicationFilePath();
    // main() looks for the option as the first argument and hands the rest, here just the path, to
    // childMain().
    const QStringList arguments{QString::fromUtf16(StartupMeasurement::ChildOption), addressFile};

    const auto started = PaintProbe::Clock::now();
    child.start(self, arguments);
    // Data can arrive in pieces, so the loop goes on until a whole line is there. A child that
    // ends without printing makes the wait fail as well.
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(ChildTimeoutMs)) {
            child.kill();
            child.waitForFinished();
            throw std::runtime_error("the start-up child process did not report its first paint");
        }
    }
    // Taken before the wait for the child's end, so that its exit is not part of the figure.
    const auto reported = PaintProbe::Clock::now();

    const QByteArray line = child.readLine().trimmed();
    if (!child.waitForFinished(ChildTimeoutMs) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        throw std::runtime_error("the start-up child process failed");
    bool ok = false;
    const double inMain = line.toDouble(&ok);
    if (!ok)
        throw std::runtime_error("the start-up child process printed no figure");
    return {PaintProbe::msBetween(started, reported), inMain};
}

// A folder of its own for every start, so that no start finds what an
// earlier one left; the copy is on disk before the clock starts.
Start startWithCopy(const QString& folderBase, const QString& sourceFile)
{
    // Created beside the measured file. The folder is deleted when this function returns, by which
    // time startChild() has waited for the child to end.
    QTemporaryDir folder(folderBase + QStringLiteral("/startup-XXXXXX"));
    if (!folder.isValid())
        throw std::runtime_error("cannot create a start-up folder");
    const QString addressFile = folder.filePath(QStringLiteral("Ordalis.tamru"));
    // Without a source the child still gets a path in the new folder, but no file exists there.
    if (!sourceFile.isEmpty()) {
        if (!QFile::copy(sourceFile, addressFile))
            throw std::runtime_error("cannot copy the file for a start-up");
        QFile copy(addressFile);
        if (!copy.open(QIODevice::ReadOnly) || ::fsync(copy.handle()) != 0)
            throw std::runtime_error("cannot write the start-up copy to disk");
    }
    return startChild(addressFile);
}

} // namespace

QString StartupMeasurement::description() const
{
    return QStringLiteral("a child process of the real program from its start until the grid "
                          "is first painted, with the file, against an empty folder");
}

int StartupMeasurement::childMain(int& argc, char** argv, const QStringList& arguments,
                                  std::chrono::steady_clock::time_point mainEntered)
{
    // Any exit code but 0 tells the parent that the start failed: 2 for wrong arguments, 3 or 4
    // when the event loop ended before the grid was painted.
    if (arguments.size() != 1)
        return 2;
    // The same steps as the program's own main().
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ordalis"));
    Program::prepare(app);
    Program program(arguments[0]);
    program.connectSessionEnd(app);

    // Attached before show(), so that the first paint cannot be missed.
    PaintProbe probe(program.mainWindow().StringGrid->viewport());
    probe.setAfterPaint([mainEntered, &probe] {
        std::printf("%.3f\n", PaintProbe::msBetween(mainEntered, probe.lastPaintEnd()));
        // _Exit() does not flush the stdio buffers, so without this call the line could be lost in
        // the pipe.
        std::fflush(stdout);
        // Ends without closing the windows: no closing question, no save.
        std::_Exit(0);
    });
    program.show();
    return QApplication::exec() == 0 ? 3 : 4;
}

void StartupMeasurement::run(BenchContext& context)
{
    const QString folderBase = QFileInfo(context.filePath()).absolutePath();
    std::vector<double> with;
    std::vector<double> without;
    std::vector<double> withInMain;
    std::vector<double> withoutInMain;
    // Run 0 warms up the page cache and the dynamic loader.
    for (int run = 0; run <= context.sampler().runs(); ++run) {
        // The two kinds of start alternate within a run, so that a machine growing slower or
        // faster over time affects both medians alike.
        const Start loaded = startWithCopy(folderBase, context.filePath());
        const Start empty = startWithCopy(folderBase, QString());
        if (run == 0)
            continue;
        with.push_back(loaded.ms);
        withInMain.push_back(loaded.inMainMs);
        without.push_back(empty.ms);
        withoutInMain.push_back(empty.inMainMs);
    }
    const double withMs = Sampler::median(with);
    const double withoutMs = Sampler::median(without);

    ResultTable& table = context.timings();
    table.addTiming(QStringLiteral("start-up with the file, until the grid is painted"), withMs);
    table.addTiming(QStringLiteral("start-up without a file (first run)"), withoutMs);
    // What the file adds to a start: 400 ms with it and 250 ms without give 150 ms.
    table.addTiming(QStringLiteral("start-up, beyond start-up without"), withMs - withoutMs);
    context.addNote(QStringLiteral("start-up: %1 ms with the file and %2 ms without pass inside "
                                   "main(); the rest is creating the process and loading "
                                   "libraries")
                        .arg(ResultTable::ms(Sampler::median(withInMain)),
                             ResultTable::ms(Sampler::median(withoutInMain))));
}
