/*
 * Generates oversized or malformed contact files one at a time, has a copy of the real program
 * import each, and records that child's peak resident size, time and exit code. run() walks the
 * list from hostileFiles(); write() puts an entry on disk, and importOnce() starts the program
 * under GNU time and reads the figure back. The single card must stay first in the list, because
 * its peak becomes the baseline subtracted from the later ones. The address book is removed before
 * each import, so no run sees contacts from the one before.
 */
#include "HostileImportMeasurement.h"

#include "BenchContext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace {

constexpr qint64 MiB = qint64(1) << 20;

// The content is head, then repeated written times over, then tail, so a 100 MiB file can be
// described in a few bytes.
struct HostileFile
{
    const char* label;
    const char* name;
    // Written once before the repeated part.
    QByteArray head;
    QByteArray repeated;
    qint64 times;
    QByteArray tail;
};

QList<HostileFile> hostileFiles()
{
    // Each a different person: all of them are new.
    QByteArray cards;
    for (int i = 0; i < 1'000'000; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + QByteArray::number(i) +
                 "\r\nEND:VCARD\r\n";
    // times counts repetitions, not bytes: "a" with its LF is two bytes, so 50 * MiB of them make
    // 100 MiB. Entries with an empty repeated part consist of head and tail alone.
    return {
        {"one card", "one.vcf", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", {}, 0, {}},
        {"100 MiB of one-byte lines (\"a\" LF)", "lines.vcf", {}, "a\n", 50 * MiB, {}},
        {"100 MiB of empty lines (LF)", "empty.vcf", {}, "\n", 100 * MiB, {}},
        {"a card with a 100 MiB note", "note.vcf", "BEGIN:VCARD\r\nFN:A\r\nNOTE:", "x", 100 * MiB,
         "\r\nEND:VCARD\r\n"},
        {"100 MiB without a line break", "block.vcf", {}, "x", 100 * MiB, {}},
        {"CSV, 100 MiB after a quote never closed",
         "quote.csv",
         "Name;Telefon;Adresse;Geburtstag;info\r\nA;\"",
         "x",
         100 * MiB,
         {}},
        {"1,000,000 cards", "cards.vcf", cards, {}, 0, {}},
    };
}

// Returns the number of bytes written, which run() uses as the file size in its ratio.
qint64 write(const QString& path, const HostileFile& hostile)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write a hostile file");
    qint64 written = file.write(hostile.head);
    if (!hostile.repeated.isEmpty()) {
        // In blocks of about a MiB.
        const qint64 perBlock = std::max<qint64>(1, MiB / hostile.repeated.size());
        // For "a" LF, 1,048,576 / 2 gives 524,288 repetitions, exactly one MiB, and 50 * MiB
        // repetitions take 100 such blocks. The lower bound of 1 matters for a repeated part
        // longer than a MiB: the division would give 0 and the loop below would never advance.
        const QByteArray block = hostile.repeated.repeated(qsizetype(perBlock));
        for (qint64 done = 0; done < hostile.times; done += perBlock) {
            const qint64 now = std::min(perBlock, hostile.times - done);
            written += file.write(block.constData(), now * hostile.repeated.size());
        }
    }
    written += file.write(hostile.tail);
    // QFile buffers its writes, so a full disk may show only when the buffer is pushed out.
    if (!file.flush())
        throw std::runtime_error("cannot write a hostile file");
    return written;
}

struct Outcome
{
    double peakBytes = 0;
    double ms = 0;
    int exitCode = -1;
};

// The program in a folder of its own, as a script runs it, started by GNU
// time, which reports its peak resident size. A child of this process
// itself would count this process's pages as its own until it runs the
// program (the kernel keeps the high-water mark across exec).
Outcome importOnce(const QString& program, const QString& file, const QString& report)
{
    QProcess child;
    child.setWorkingDirectory(QFileInfo(program).absolutePath());
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(QStringLiteral("/usr/bin/time"),
                {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("%M"),
                 QStringLiteral("-o"), report, program, QStringLiteral("--import"), file});
    // Waits without a time limit. The status is that of GNU time, the direct child, which passes
    // the program's exit code on as its own; a nonzero code is reported as a result and does not
    // stop the benchmark.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error("the import did not end normally");
    Outcome outcome;
    outcome.ms = double(timer.nsecsElapsed()) / 1e6;
    outcome.exitCode = child.exitCode();
    QFile kb(report);
    if (!kb.open(QIODevice::ReadOnly))
        throw std::runtime_error("GNU time wrote no figure");
    // %M is in kB, so a report of 51200 becomes 52,428,800 bytes, or 50 MiB. The -q option matters
    // here: without it GNU time adds a line about a nonzero exit status, and the text would no
    // longer parse as a number.
    outcome.peakBytes = kb.readAll().trimmed().toDouble() * 1024.0;
    return outcome;
}

} // namespace

QString HostileImportMeasurement::description() const
{
    return QStringLiteral("peak resident size (ru_maxrss) of the real program's --import of "
                          "generated hostile files, against importing one card");
}

void HostileImportMeasurement::run(BenchContext& context)
{
    const QString program = context.scratchPath(QStringLiteral("Ordalis"));
    // QFile::copy does not overwrite, so a copy left from an earlier run has to go first.
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral(ORDALIS_PROGRAM), program))
        throw std::runtime_error("cannot copy the program");
    const QString book = context.scratchPath(QStringLiteral("Ordalis.tamru"));
    context.scratchPath(QStringLiteral("Ordalis.tamru.bak"));
    const QString report = context.scratchPath(QStringLiteral("peak-kb.txt"));

    double idle = 0;
    for (const HostileFile& hostile : hostileFiles()) {
        const QString path = context.scratchPath(QString::fromLatin1(hostile.name));
        const double size = double(write(path, hostile));
        // Each import starts from no address file: nothing to compare with.
        QFile::remove(book);
        QFile::remove(book + QStringLiteral(".bak"));
        const Outcome outcome = importOnce(program, path, report);
        QFile::remove(path);
        // Zero means that no baseline has been taken yet, so this branch handles the single card
        // and skips the comparison columns.
        if (idle == 0) {
            idle = outcome.peakBytes;
            context.memory().addRow(
                {QStringLiteral("--import of one card (peak)"), ResultTable::mib(idle)});
            continue;
        }
        // Growth over the single card: a peak of 250 MiB against a baseline of 50 MiB is 200 MiB
        // beyond, and for a 100 MiB file the ratio is 2.
        const double beyond = outcome.peakBytes - idle;
        context.memory().addRow(
            {QStringLiteral("--import of %1 (peak)").arg(QLatin1String(hostile.label)),
             ResultTable::mib(outcome.peakBytes), ResultTable::mib(beyond), ResultTable::mib(size),
             ResultTable::ratio(beyond / size)});
        context.addNote(QStringLiteral("--import of %1: %2, exit code %3")
                            .arg(QLatin1String(hostile.label), ResultTable::ms(outcome.ms))
                            .arg(outcome.exitCode));
    }
}
