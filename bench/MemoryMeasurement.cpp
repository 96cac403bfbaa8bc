/*
 * Measures memory by starting this same program again as a child that does one fixed amount of
 * work and reports its own size. run() is the parent side and goes through runChild(); childMain()
 * is the child side and prints two numbers. Both sides must agree on the mode words, the argument
 * count and the output format. run() takes medians over several rounds and subtracts the idle
 * child's peak before it fills the table.
 */
#include "MemoryMeasurement.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "BenchContext.h"
#include "KeystrokeMeasurement.h"
#include "Sampler.h"
#include "SearchFilter.h"
#include "SearchIndex.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

struct Resident
{
    // The peak does not fall when memory is freed, so buffers needed only while loading still
    // count here.
    double peakKb = 0;
    double currentKb = 0;
};

// VmHWM and VmRSS from /proc/self/status, in kB.
Resident readOwnStatus()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read /proc/self/status");
    Resident resident;
    const auto value = [](const QByteArray& line) {
        // From "VmHWM:   51200 kB" the part after the colon is trimmed to "51200 kB", and what
        // stands before the next space becomes 51200.
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
    };
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            resident.peakKb = value(line);
        else if (line.startsWith("VmRSS:"))
            resident.currentKb = value(line);
    }
    return resident;
}

// Starts one child, waits for it and reads its two numbers back. A child that cannot start,
// crashes, returns a nonzero code or prints other than two fields raises an exception, so no row
// comes from a failed run.
Resident runChild(const QStringList& arguments)
{
    QProcess child;
    // The child's error messages go straight to the parent's error output; standard output stays
    // captured for the figures.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QString::fromUtf16(MemoryMeasurement::ChildOption)} + arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        throw std::runtime_error("the memory child process failed");
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2)
        throw std::runtime_error("the memory child process printed no figures");
    return {fields[0].toDouble(), fields[1].toDouble()};
}

// Files no user means to write, but which reach the program all the same:
// a line ending repeated by a broken tool, rows a script emptied, rows of a
// letter or two. Each is one line repeated to a fixed size.
struct UnusualFile
{
    const char* label;
    const char* name;
    QByteArray line;
};

const UnusualFile UnusualFiles[] = {
    {"only empty lines (CR LF)", "empty-lines.tamru", "\r\n"},
    {"only \"||||||\" lines", "separator-lines.tamru", "||||||\r\n"},
    {"only a number cell (\"a\")", "number-only.tamru", "a\r\n"},
    {"rows \"1|a\"", "short-rows.tamru", "1|a\r\n"},
    // The shortest line a row is kept for: no number, one letter, LF only.
    {"rows \"|a\" (LF)", "shortest-rows.tamru", "|a\n"},
    {"rows \"1|a|b|c|d|e|\"", "one-letter-cells.tamru", "1|a|b|c|d|e|\r\n"},
};

constexpr qint64 UnusualFileSize = qint64(50) << 20;

// Writes the line over and over, whole lines only, to at most the fixed
// size; returns the size written.
qint64 writeUnusualFile(const QString& path, const QByteArray& line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write an unusual file");
    const qint64 lines = UnusualFileSize / line.size();
    // Whole lines are gathered into blocks of up to 1 MiB. The 5-byte line "1|a" fits 209715
    // times, so its 10485760 lines take 50 full blocks and a last one of 10 lines. The line must
    // be neither empty nor longer than 1 MiB, or the divisions and the loop step break down.
    const QByteArray block = line.repeated(qsizetype((qint64(1) << 20) / line.size()));
    const qint64 perBlock = block.size() / line.size();
    for (qint64 done = 0; done < lines; done += perBlock) {
        const qint64 now = std::min(perBlock, lines - done);
        if (file.write(block.constData(), now * line.size()) != now * line.size())
            throw std::runtime_error("cannot write an unusual file");
    }
    // Can fall short of the fixed size by less than one line: the 14-byte line gives 3744914
    // lines, or 52428796 bytes.
    return lines * line.size();
}

} // namespace

QString MemoryMeasurement::description() const
{
    return QStringLiteral("peak resident size (VmHWM) of a child process that loads the "
                          "file (and of one that also indexes it for the search), against one "
                          "that does not; then once each for 50 MiB files of one short line "
                          "repeated (empty lines, empty rows, rows of a letter or two)");
}

int MemoryMeasurement::childMain(const QStringList& arguments)
{
    // The grid lives until the figures are read, as it would in the program.
    AddressGrid grid;
    const QString mode = arguments.value(0);
    // The modes build on each other: index adds a step to load, and search adds one to index, so
    // their peaks can be compared.
    if ((mode == u"load" || mode == u"index" || mode == u"search") && arguments.size() == 2) {
        AddressFile::LoadStringGridFromFile(grid, arguments[1]);
        // What the program adds in its first second: the search index.
        if (mode != u"load")
            SearchIndex::indexGrid(grid, grid.RowCount());
        // And what searching keeps: the results of recent texts and the
        // places of the latest, worked out between keystrokes.
        if (mode == u"search") {
            // The filter is destroyed before the figures are read, so its memory is sure to show
            // only in the peak, the one figure run() takes from this mode.
            SearchFilter filter;
            for (const QString& text : KeystrokeMeasurement::scriptTexts()) {
                filter.FilterStringGrid(grid, text);
                while (filter.workAhead(grid, std::numeric_limits<qint64>::max())) {
                }
            }
        }
    } else if (mode != u"idle" || arguments.size() != 1) {
        // An unknown mode or a wrong argument count; runChild() sees the nonzero code and throws.
        return 2;
    }
    const Resident resident = readOwnStatus();
    // runChild() splits this at the space and accepts exactly two fields, so nothing else may go
    // to standard output.
    QTextStream(stdout) << qint64(resident.peakKb) << ' ' << qint64(resident.currentKb) << '\n';
    return 0;
}

void MemoryMeasurement::run(BenchContext& context)
{
    std::vector<double> idlePeak;
    std::vector<double> loadPeak;
    std::vector<double> loadCurrent;
    std::vector<double> indexPeak;
    std::vector<double> searchPeak;
    // Each round starts one child of every mode, so a slow change in the machine's state touches
    // all modes.
    for (int run = 0; run < context.sampler().runs(); ++run) {
        idlePeak.push_back(runChild({QStringLiteral("idle")}).peakKb);
        const Resident loaded = runChild({QStringLiteral("load"), context.filePath()});
        loadPeak.push_back(loaded.peakKb);
        loadCurrent.push_back(loaded.currentKb);
        indexPeak.push_back(runChild({QStringLiteral("index"), context.filePath()}).peakKb);
        searchPeak.push_back(runChild({QStringLiteral("search"), context.filePath()}).peakKb);
    }
    const double kb = 1024.0;
    // The kB figures become bytes here. The idle peak is the baseline for every later row, the
    // resident-after one included: with 20 MiB idle, a peak of 140 MiB and a file of 50 MiB, the
    // row shows 120.0 above idle and a ratio of 2.4.
    const double idle = Sampler::median(idlePeak) * kb;
    const double peak = Sampler::median(loadPeak) * kb;
    const double current = Sampler::median(loadCurrent) * kb;
    const double indexed = Sampler::median(indexPeak) * kb;
    const double searched = Sampler::median(searchPeak) * kb;
    const double file = double(context.fileSize());

    ResultTable& table = context.memory();
    table.addRow({QStringLiteral("without loading (peak)"), ResultTable::mib(idle)});
    table.addRow({QStringLiteral("loaded the file (peak)"), ResultTable::mib(peak),
                  ResultTable::mib(peak - idle), ResultTable::mib(file),
                  ResultTable::ratio((peak - idle) / file)});
    table.addRow({QStringLiteral("loaded the file (resident after)"), ResultTable::mib(current),
                  ResultTable::mib(current - idle), ResultTable::mib(file),
                  ResultTable::ratio((current - idle) / file)});
    table.addRow({QStringLiteral("loaded and indexed for the search (peak)"),
                  ResultTable::mib(indexed), ResultTable::mib(indexed - idle),
                  ResultTable::mib(file), ResultTable::ratio((indexed - idle) / file)});
    table.addRow({QStringLiteral("indexed and searched through the keystroke script (peak)"),
                  ResultTable::mib(searched), ResultTable::mib(searched - idle),
                  ResultTable::mib(file), ResultTable::ratio((searched - idle) / file)});

    // Peaks do not vary from run to run the way times do: one load each.
    for (const UnusualFile& unusual : UnusualFiles) {
        const QString path = context.scratchPath(QString::fromLatin1(unusual.name));
        const double size = double(writeUnusualFile(path, unusual.line));
        const double loaded = runChild({QStringLiteral("load"), path}).peakKb * kb;
        QFile::remove(path);
        table.addRow(
            {QStringLiteral("50 MiB of %1, loaded (peak)").arg(QLatin1String(unusual.label)),
             ResultTable::mib(loaded), ResultTable::mib(loaded - idle), ResultTable::mib(size),
             ResultTable::ratio((loaded - idle) / size)});
    }
}
