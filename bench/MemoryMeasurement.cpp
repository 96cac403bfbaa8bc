#include "MemoryMeasurement.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "BenchContext.h"
#include "KeystrokeMeasurement.h"
#include "Sampler.h"
#include "SearchFilter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <limits>
#include <stdexcept>
#include <vector>

namespace {

struct Resident
{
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

Resident runChild(const QStringList& arguments)
{
    QProcess child;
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

} // namespace

QString MemoryMeasurement::description() const
{
    return QStringLiteral("peak resident size (VmHWM) of a child process that loads the "
                          "file (and of one that also indexes it for the search), against one "
                          "that does not");
}

int MemoryMeasurement::childMain(const QStringList& arguments)
{
    // The grid lives until the figures are read, as it would in the program.
    AddressGrid grid;
    const QString mode = arguments.value(0);
    if ((mode == u"load" || mode == u"index" || mode == u"search") && arguments.size() == 2) {
        AddressFile::LoadStringGridFromFile(grid, arguments[1]);
        // What the program adds in its first second: the search index.
        if (mode != u"load")
            grid.indexForSearch(grid.RowCount());
        // And what searching keeps: the results of recent texts and the
        // places of the latest, worked out between keystrokes.
        if (mode == u"search") {
            SearchFilter filter;
            for (const QString& text : KeystrokeMeasurement::scriptTexts()) {
                filter.FilterStringGrid(grid, text);
                while (filter.workAhead(grid, std::numeric_limits<qint64>::max())) {
                }
            }
        }
    } else if (mode != u"idle" || arguments.size() != 1) {
        return 2;
    }
    const Resident resident = readOwnStatus();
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
    for (int run = 0; run < context.sampler().runs(); ++run) {
        idlePeak.push_back(runChild({QStringLiteral("idle")}).peakKb);
        const Resident loaded = runChild({QStringLiteral("load"), context.filePath()});
        loadPeak.push_back(loaded.peakKb);
        loadCurrent.push_back(loaded.currentKb);
        indexPeak.push_back(runChild({QStringLiteral("index"), context.filePath()}).peakKb);
        searchPeak.push_back(runChild({QStringLiteral("search"), context.filePath()}).peakKb);
    }
    const double kb = 1024.0;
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
}
