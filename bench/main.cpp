// ordalis-bench: how long the address book's work takes on large files.
// See --help. Each kind of work is a Measurement: the data layer's work on
// its own, and the same work through the program's real windows.

#include "AddRowMeasurement.h"
#include "AddressFile.h"
#include "AddressGrid.h"
#include "BenchContext.h"
#include "BenchOptions.h"
#include "BirthdayMeasurement.h"
#include "EntryGenerator.h"
#include "ExportMeasurement.h"
#include "HostileImportMeasurement.h"
#include "ImportMeasurement.h"
#include "KeystrokeMeasurement.h"
#include "LoadMeasurement.h"
#include "MemoryMeasurement.h"
#include "Program.h"
#include "RecoveryMeasurement.h"
#include "SaveMeasurement.h"
#include "SearchMeasurement.h"
#include "SearchWindowMeasurement.h"
#include "SelectMeasurement.h"
#include "SortMeasurement.h"
#include "StartupMeasurement.h"
#include "SyncKeystrokeMeasurement.h"
#include "SyncMeasurement.h"
#include "WindowImportMeasurement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Builds a new list at each call, in the order in which the measurements run and the help names
// them. The help and windowsWanted only ask the objects about themselves and drop them again.
std::vector<std::unique_ptr<Measurement>> measurements()
{
    std::vector<std::unique_ptr<Measurement>> list;
    list.push_back(std::make_unique<LoadMeasurement>());
    list.push_back(std::make_unique<SortMeasurement>());
    list.push_back(std::make_unique<SaveMeasurement>());
    list.push_back(std::make_unique<SearchMeasurement>());
    list.push_back(std::make_unique<BirthdayMeasurement>());
    list.push_back(std::make_unique<SearchWindowMeasurement>());
    list.push_back(std::make_unique<KeystrokeMeasurement>());
    list.push_back(std::make_unique<AddRowMeasurement>());
    list.push_back(std::make_unique<SelectMeasurement>());
    list.push_back(std::make_unique<RecoveryMeasurement>());
    list.push_back(std::make_unique<ImportMeasurement>());
    list.push_back(std::make_unique<ExportMeasurement>());
    list.push_back(std::make_unique<HostileImportMeasurement>());
    list.push_back(std::make_unique<WindowImportMeasurement>());
    list.push_back(std::make_unique<SyncMeasurement>());
    list.push_back(std::make_unique<SyncKeystrokeMeasurement>());
    // Last: they start child processes that load the file themselves.
    list.push_back(std::make_unique<MemoryMeasurement>());
    list.push_back(std::make_unique<StartupMeasurement>());
    return list;
}

bool selected(const BenchOptions& options, const Measurement& m)
{
    // Without named measurements, all run but those that want to be asked for; with names, exactly
    // the named ones run. "sync" is thus left out of a plain run.
    return options.only.isEmpty() ? !m.onRequestOnly() : options.only.contains(m.name());
}

bool windowsWanted(const BenchOptions& options)
{
    // One selected measurement with windows is enough: naming "window-import" makes this true,
    // whatever else is named. main needs the answer before the run, to create the right
    // application object.
    for (const auto& m : measurements()) {
        if (m->needsWindows() && selected(options, *m))
            return true;
    }
    return false;
}

// The windows of the benchmark and of its children appear on no screen and
// read dates as a German user writes them, unless the user chose otherwise.
void setWindowDefaults()
{
    // It has to be in the environment before a QApplication is created, as Qt chooses its platform
    // then; child processes inherit it from there.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // LC_ALL overrides LC_TIME, so a value in either one counts as the user's choice.
    if (!qEnvironmentVariableIsSet("LC_ALL") && !qEnvironmentVariableIsSet("LC_TIME"))
        qputenv("LC_TIME", "de_DE.UTF-8");
}

QTextStream& err()
{
    // One buffered stream for the whole program. Progress lines end with Qt::endl to appear at
    // once; a message that ends with a plain '\n' may wait until the stream is destroyed at exit.
    static QTextStream stream(stderr);
    return stream;
}

QString cpuModel()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuinfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("unknown CPU");
    // Read in one go, as files under /proc report a size of 0 and a loop that asks for the end of
    // the file could stop too early.
    for (const QByteArray& line : cpuinfo.readAll().split('\n')) {
        // The first processor speaks for all. Of "model name : X" the trimmed text behind the
        // first colon is left; where no such line exists, the CPU stays unknown.
        if (line.startsWith("model name"))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    }
    return QStringLiteral("unknown CPU");
}

QString buildType()
{
#ifdef NDEBUG
    return QStringLiteral("optimised (NDEBUG)");
#else
    return QStringLiteral("NOT optimised: figures mean little");
#endif
}

// Generates the address file, runs the selected measurements on it one after the other and prints
// what they collected. The result is the exit code: 0 after a full run, 1 when there is no folder
// for the file, 2 for an unknown measurement. Exceptions pass through to main, which must have
// created the application object before.
int runBenchmark(const BenchOptions& options)
{
    std::vector<std::unique_ptr<Measurement>> list = measurements();
    // Names are checked before the file is generated, so that a mistyped one ends the run at once.
    for (const QString& wanted : options.only) {
        bool known = false;
        for (const auto& m : list)
            known = known || m->name() == wanted;
        if (!known) {
            err() << "unknown measurement \"" << wanted << "\" (see --help)\n";
            return 2;
        }
    }

    // Filled only when the file goes into a temporary folder. It is declared out here because its
    // destructor deletes that folder, which must last until the function returns.
    std::optional<QTemporaryDir> scratch;
    QString filePath;
    // A file to keep comes before a named folder; the temporary folder is used only when neither
    // is given.
    if (!options.keepFile.isEmpty()) {
        filePath = QFileInfo(options.keepFile).absoluteFilePath();
        if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) {
            err() << "cannot create the folder of " << filePath << '\n';
            return 1;
        }
    } else if (!options.directory.isEmpty()) {
        if (!QDir().mkpath(options.directory)) {
            err() << "cannot create " << options.directory << '\n';
            return 1;
        }
        filePath = QDir(options.directory).absoluteFilePath(QStringLiteral("Ordalis.tamru"));
    } else {
        scratch.emplace(QDir::tempPath() + QStringLiteral("/ordalis-bench-XXXXXX"));
        if (!scratch->isValid()) {
            err() << "cannot create a scratch folder: " << scratch->errorString() << '\n';
            return 1;
        }
        filePath = scratch->filePath(QStringLiteral("Ordalis.tamru"));
    }

    err() << "generating " << options.entries << " entries ..." << Qt::endl;
    const double generateMs = Sampler::timeOnce([&] {
        // The grid exists only inside the timed function, so it is released before the first
        // measurement starts.
        AddressGrid grid;
        EntryGenerator().fill(grid, options.entries);
        AddressFile::SaveStringGridToFile(grid, filePath);
    });
    const qint64 fileSize = QFileInfo(filePath).size();

    QStringList facts;
    // The last figure is the plain quotient: 1,200,000 bytes for 10,000 entries give "120.0 bytes
    // per entry".
    facts << QStringLiteral("entries: %1").arg(options.entries)
          << QStringLiteral("file: %1 bytes (%2 MiB), %3 bytes per entry")
                 .arg(fileSize)
                 .arg(ResultTable::mib(double(fileSize)))
                 .arg(QString::number(double(fileSize) / options.entries, 'f', 1))
          << QStringLiteral("cores: %1 (%2)").arg(QThread::idealThreadCount()).arg(cpuModel())
          << QStringLiteral("figures: median of %1 runs after 1 warm-up run").arg(options.runs)
          << QStringLiteral("build: %1, Qt %2, %3")
                 .arg(buildType(), QString::fromLatin1(qVersion()), QSysInfo::prettyProductName())
          << QStringLiteral("date: %1")
                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));

    {
        // Gathers the timings, memory figures, peer figures and notes of the whole run. The block
        // around it ends its life before the generated file is removed below.
        BenchContext context(options, filePath, fileSize);
        context.addNote(QStringLiteral("generated in %1 ms (untimed work, for orientation), at %2")
                            .arg(ResultTable::ms(generateMs), filePath));
        for (const auto& m : list) {
            if (!selected(options, *m))
                continue;
            // Progress goes to stderr and the report to stdout, so redirecting the report leaves
            // the progress visible.
            err() << "measuring " << m->name() << " ..." << Qt::endl;
            m->run(context);
        }

        QTextStream out(stdout);
        out << "Ordalis benchmark\n";
        for (const QString& fact : std::as_const(facts))
            out << "  " << fact << '\n';
        out << '\n';
        // Tables that no measurement of this run filled are left out, here and in the Markdown
        // part.
        if (!context.timings().isEmpty())
            context.timings().printPlain(out);
        if (!context.memory().isEmpty())
            context.memory().printPlain(out);
        if (!context.peers().isEmpty())
            context.peers().printPlain(out);
        for (const QString& note : context.notes())
            out << "  " << note << '\n';

        // The same facts and tables once more, the facts joined into one line; the notes stand
        // only in the plain part.
        out << "\n----- Markdown -----\n\n";
        out << facts.join(QStringLiteral("; ")) << ".\n\n";
        if (!context.timings().isEmpty())
            context.timings().printMarkdown(out);
        if (!context.memory().isEmpty())
            context.memory().printMarkdown(out);
        if (!context.peers().isEmpty())
            context.peers().printMarkdown(out);
    }

    // Only a file in a named folder has to be removed here, and the folder itself stays. A file to
    // keep is left alone, and a temporary folder takes its file along.
    if (options.keepFile.isEmpty() && !options.directory.isEmpty())
        QFile::remove(filePath);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Taken before any other work, as a start-up child is handed this moment as its entry into
    // main.
    const auto mainEntered = std::chrono::steady_clock::now();
    setWindowDefaults();
    // The kind of application object depends on the command line, so it is
    // read before any application object exists.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    try {
        // The child options are looked for before the normal parsing. value(1) is an empty string
        // when there is no argument, and mid(2) leaves out the program's name and the option
        // itself.
        if (arguments.value(1) == QStringView(MemoryMeasurement::ChildOption)) {
            QCoreApplication app(argc, argv);
            return MemoryMeasurement::childMain(arguments.mid(2));
        }
        // No application object exists yet at this point; childMain gets argc and argv, which the
        // constructor of one takes.
        if (arguments.value(1) == QStringView(StartupMeasurement::ChildOption))
            return StartupMeasurement::childMain(argc, argv, arguments.mid(2), mainEntered);

        const BenchOptions options = BenchOptions::parse(arguments);
        // The help needs no application object and no address file, so it is answered before
        // either is made.
        if (options.help) {
            QStringList lines;
            for (const auto& m : measurements())
                lines << m->name() + u' ' + m->description();
            QTextStream(stdout) << BenchOptions::usage(lines);
            return 0;
        }
        if (windowsWanted(options)) {
            // A process can have only one application object at a time, and widgets need this
            // kind. The benchmark runs inside the block, while the object is alive.
            QApplication app(argc, argv);
            QApplication::setApplicationName(QStringLiteral("Ordalis"));
            Program::prepare(app);
            return runBenchmark(options);
        }
        QCoreApplication app(argc, argv);
        return runBenchmark(options);
    } catch (const std::invalid_argument& e) {
        // This type is a std::exception as well, so its handler has to stand first. It ends with
        // 2, like an unknown measurement; other failures end with 1.
        err() << "ordalis-bench: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        err() << "ordalis-bench: " << e.what() << '\n';
        return 1;
    }
}
