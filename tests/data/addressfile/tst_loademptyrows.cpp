#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "ChildProcess.h"
#include "FileError.h"
#include "MemorySweep.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Empty rows in the address file: rows whose columns 1 to 5 are empty are
// dropped by the clean-up after a load, so the loader does not keep them
// while it reads. Whatever the file mixes, the grid must come out as if
// every row had been stored and cleaned up afterwards, and a load that
// fails part-way must leave every row read so far, the empty ones too,
// unless it failed for want of memory.

using namespace AddressFileFixture;

namespace {

long long statusKb(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    long long value = -1;
    char text[256];
    while (status && std::fgets(text, sizeof text, status))
        if (std::strncmp(text, field, std::strlen(field)) == 0)
            value = std::atoll(text + std::strlen(field));
    if (status)
        std::fclose(status);
    return value;
}

// A read error in the middle of a file: while armed, reads of the one file
// (device and inode) stop after `failAt` of its bytes and then fail with
// EIO, as a disk with a bad sector would. This definition of read() takes
// the place of the C library's for the whole test program; every other
// read goes through unchanged.
struct ReadFailure
{
    dev_t device = 0;
    ino_t inode = 0;
    long long failAt = -1;
    long long done = 0;
};
ReadFailure g_readFailure;

class ArmedReadFailure final
{
public:
    ArmedReadFailure(const QString& path, long long failAt)
    {
        struct stat info
        {};
        if (failAt < 0 || ::stat(QFile::encodeName(path).constData(), &info) != 0)
            return;
        g_readFailure = {info.st_dev, info.st_ino, failAt, 0};
    }
    ~ArmedReadFailure() { g_readFailure = {}; }
    ArmedReadFailure(const ArmedReadFailure&) = delete;
    ArmedReadFailure& operator=(const ArmedReadFailure&) = delete;
};

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const auto next = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    ReadFailure& failure = g_readFailure;
    struct stat info
    {};
    if (failure.failAt < 0 || ::fstat(fd, &info) != 0 || info.st_dev != failure.device ||
        info.st_ino != failure.inode)
        return next(fd, buffer, count);
    if (failure.done >= failure.failAt) {
        errno = EIO;
        return -1;
    }
    const ssize_t got =
        next(fd, buffer, std::min<size_t>(count, size_t(failure.failAt - failure.done)));
    if (got > 0)
        failure.done += got;
    return got;
}

using Rows = QList<QStringList>;

class TestLoadEmptyRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void gridIsAsIfEveryRowWasStored_data();
    void gridIsAsIfEveryRowWasStored();
    void peakMemoryStaysBelowTheFileSize_data();
    void peakMemoryStaysBelowTheFileSize();
    void runningOutOfMemoryFailsTheLoad_data();
    void runningOutOfMemoryFailsTheLoad();

private:
    // Writes `head`, then `line` over and over until `size` bytes follow
    // it; m_repeats tells how often.
    void writeRepeated(const QByteArray& head, const QByteArray& line, long long size);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    long long m_repeats = 0;
};

void TestLoadEmptyRows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
}

void TestLoadEmptyRows::writeRepeated(const QByteArray& head, const QByteArray& line,
                                      long long size)
{
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(head), head.size());
    const int perBlock = std::max(1, int((1 << 20) / line.size()));
    const QByteArray block = line.repeated(perBlock);
    m_repeats = 0;
    for (long long written = 0; written < size; written += block.size()) {
        QCOMPARE(file.write(block), block.size());
        m_repeats += perBlock;
    }
}

void TestLoadEmptyRows::gridIsAsIfEveryRowWasStored_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Bytes read before the read fails; -1 for a load that succeeds.
    QTest::addColumn<long long>("failAt");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<long long>("endMarkLine");
    QTest::addColumn<long long>("firstLineWithExtraCells");

    const QByteArray anna = "1|Anna|||||\r\n";
    const QByteArray bert = "2|Bert|||||\r\n";
    const QStringList header = Header;
    const QStringList annaRow{"1", "Anna"};
    const QStringList bertRow{"2", "Bert"};
    const auto join = [](std::initializer_list<QByteArray> parts) {
        QByteArray bytes;
        for (const QByteArray& part : parts)
            bytes += part;
        return bytes;
    };

    QTest::newRow("empty lines between entries")
        << join({HeaderLine, anna, "\r\n\n\r\n", bert}) << -1LL << Rows{header, annaRow, bertRow}
        << 0LL << 0LL;
    QTest::newRow("lines holding only a number")
        << join({HeaderLine, anna, "7|\r\n8||||||\r\nx\r\n", "5|Cora|\r\n"}) << -1LL
        << Rows{header, annaRow, {"2", "Cora"}} << 0LL << 0LL;
    QTest::newRow("cells holding only blanks stay")
        << join({HeaderLine, "\r\n5| |\r\n||||\t|\r\n||||||\r\n"}) << -1LL
        << Rows{header, {"1", " "}, {"2", "", "", "", "\t"}} << 0LL << 0LL;
    QTest::newRow("empty second line and wrong numbers")
        << join({HeaderLine, "\r\n9|Anna|\r\n\r\n9|Bert|\r\n"}) << -1LL
        << Rows{header, annaRow, bertRow} << 0LL << 0LL;
    QTest::newRow("only empty lines")
        << QByteArray("\r\n\r\n||||||\r\n\n") << -1LL << Rows{{}} << 0LL << 0LL;
    QTest::newRow("ends in empty lines") << join({HeaderLine, anna, "\r\n\r\n\n||||||"}) << -1LL
                                         << Rows{header, annaRow} << 0LL << 0LL;
    QTest::newRow("end mark after empty lines") << join({HeaderLine, anna, "\r\n3|\r\n\x1a", bert})
                                                << -1LL << Rows{header, annaRow} << 5LL << 0LL;
    QTest::newRow("cells past the sixth after empty lines")
        << join({HeaderLine, "\r\n\r\n4|Anna|||||x|\r\n||||||y|\r\n"}) << -1LL
        << Rows{header, annaRow} << 0LL << 4LL;

    // A load that fails keeps every row read so far, in file order, with
    // the numbers the file gave them; a line cut by the error is not read.
    const QByteArray mixed =
        join({HeaderLine, anna, "\r\n7|\r\n||||||\r\n", bert, "\r\n\xe4\\|\x80|\r\n|\r\n"});
    const Rows mixedRows{header, annaRow, {""}, {"7"}, {}, bertRow, {""}, {"ä|€"}, {}};
    const QByteArray cora = "3|Cora|\r\n";
    QTest::newRow("fails after empty and number-only lines")
        << join({mixed, cora}) << (long long)mixed.size() << mixedRows << 0LL << 0LL;
    QTest::newRow("fails in the middle of a line")
        << join({mixed, cora}) << (long long)mixed.size() + 4 << mixedRows << 0LL << 0LL;
    const QByteArray kept = join({HeaderLine, anna, bert});
    QTest::newRow("fails after kept rows only") << join({kept, cora}) << (long long)kept.size()
                                                << Rows{header, annaRow, bertRow} << 0LL << 0LL;
    QTest::newRow("fails after the second line")
        << join({HeaderLine, "\r\n\r\n", anna}) << (long long)HeaderLine.size() + 2
        << Rows{header, {}} << 0LL << 0LL;
    const QByteArray run = join({HeaderLine, anna, QByteArray(3000, '\n'), bert, "\r\n"});
    QTest::newRow("fails after a long run of empty lines")
        << join({run, anna}) << (long long)run.size()
        << Rows{header, annaRow} + Rows(3000, QStringList{}) + Rows{bertRow, {}} << 0LL << 0LL;
}

void TestLoadEmptyRows::gridIsAsIfEveryRowWasStored()
{
    QFETCH(QByteArray, bytes);
    QFETCH(long long, failAt);
    QFETCH(Rows, rows);
    QFETCH(long long, endMarkLine);
    QFETCH(long long, firstLineWithExtraCells);
    writeAll(m_path, bytes);

    // Chunks of one byte and of a few cut runs of empty lines everywhere.
    for (const size_t chunk : {size_t(1), size_t(5), size_t(1) << 18}) {
        AddressGrid grid;
        grid.setDefaultRowHeight(35);
        LoadResult result;
        try {
            const ArmedReadFailure failure(m_path, failAt);
            result = AddressFile::LoadStringGridFromFile(grid, m_path, chunk);
            QVERIFY2(failAt < 0, "the load did not fail");
        } catch (const FileError& error) {
            QVERIFY2(failAt >= 0, qPrintable(error.text()));
            QCOMPARE(error.text(), QStringLiteral("E/A-Fehler 5"));
        }

        QCOMPARE(grid.RowCount(), rows.size());
        QCOMPARE(grid.ColCount(), AddressFile::ColCountX);
        for (int r = 0; r < grid.RowCount(); ++r) {
            for (int c = 0; c < grid.ColCount(); ++c)
                QCOMPARE(grid.Cells(c, r), rows[r].value(c));
            QCOMPARE(grid.RowHeights(r), 35);
        }
        QCOMPARE(result.leftOut.endMarkLine, endMarkLine);
        QCOMPARE(result.leftOut.firstLineWithExtraCells, firstLineWithExtraCells);

        // The grid goes on working as any other: a row added is numbered
        // after the rows that stayed.
        grid.addRow();
        QCOMPARE(grid.Cells(0, grid.RowCount() - 1), QString::number(grid.RowCount() - 1));
    }
}

void TestLoadEmptyRows::peakMemoryStaysBelowTheFileSize_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("separators only") << QByteArray("||||||\r\n");
    QTest::newRow("a number only") << QByteArray("12|\r\n");
}

// In a child process, whose peak starts afresh: loading 50 MiB of empty
// rows may not take as much memory as the file's size (a number cell costs
// a few bytes in the record that would put its row back). Before the
// loader left such rows out, these files took 5 to 38 times their size.
void TestLoadEmptyRows::peakMemoryStaysBelowTheFileSize()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's own memory takes the number-only case near the bound");
#endif
    QFETCH(QByteArray, line);
    writeRepeated({}, line, 50LL << 20);
    const long long fileKb = QFileInfo(m_path).size() / 1024;

    // The growth of the peak in MiB, or 255 when it could not be measured.
    const int grownMiB = inChild([&] {
        AddressGrid grid;
        FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        if (!clear || std::fputs("5", clear) < 0 || std::fclose(clear) != 0)
            return 255;
        const long long before = statusKb("VmRSS:");
        try {
            AddressFile::LoadStringGridFromFile(grid, m_path);
        } catch (...) {
            return 254;
        }
        if (grid.RowCount() != 1)
            return 253;
        return int(std::min<long long>((statusKb("VmHWM:") - before) / 1024, 200));
    });
    QVERIFY2(grownMiB < 250, qPrintable(QString::number(grownMiB)));
    QVERIFY2(grownMiB * 1024 < fileKb,
             qPrintable(QStringLiteral("%1 MiB for %2 kB").arg(grownMiB).arg(fileKb)));
}

void TestLoadEmptyRows::runningOutOfMemoryFailsTheLoad_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("cellLength");
    // Renumbering makes every row longer: memory can run out after the read.
    QTest::newRow("short rows, wrong numbers") << QByteArray("1|a\r\n") << 1;
    QTest::newRow("short rows without numbers") << QByteArray("|a\n") << 1;
    QTest::newRow("one endless cell") << QByteArray("x").repeated(4096) << 0;
}

// Whatever memory the process may have, a load either succeeds or fails
// with an error the window can show, never with an abort or a crash. The
// rows read until then go, and give back their memory: left in the grid,
// they kept the window from being drawn at all. The closing save then asks
// before it overwrites what was not read. The limits run from far too
// little to enough, so that memory runs out in each step of the load.
void TestLoadEmptyRows::runningOutOfMemoryFailsTheLoad()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer reserves more address space than any limit the test could set");
#endif
    QFETCH(QByteArray, line);
    QFETCH(int, cellLength);
    constexpr long long Size = 8LL << 20;
    writeRepeated(HeaderLine + (cellLength == 0 ? "|" : ""), line, Size);
    const int rows = cellLength == 0 ? 1 : int(m_repeats);
    const qsizetype lastLength = cellLength == 0 ? m_repeats * line.size() : cellLength;

    enum Outcome
    {
        OutOfMemory,
        Loaded,
        OtherError,
        WrongRows,
        MemoryKept,
        NoLimit
    };
    QList<int> outcomes;
    for (double room = 8 << 20; room < 700 << 20; room *= 1.5) {
        outcomes += inChild([&] {
            AddressGrid grid;
            const long long startKb = statusKb("VmSize:");
            const rlim_t limit = rlim_t(startKb) * 1024 + rlim_t(room);
            const rlimit memory{limit, limit};
            if (startKb < 0 || ::setrlimit(RLIMIT_AS, &memory) != 0)
                return int(NoLimit);
            try {
                AddressFile::LoadStringGridFromFile(grid, m_path);
                const int last = grid.RowCount() - 1;
                const bool right = last == rows && grid.Cells(0, last) == QString::number(last) &&
                                   grid.cellView(1, last).size() == lastLength;
                return int(right ? Loaded : WrongRows);
            } catch (const std::bad_alloc&) {
            } catch (...) {
                return int(OtherError);
            }
            // The header row stays when it was read before memory ran out.
            const QString header = grid.Cells(1, 0);
            if (grid.RowCount() != 2 || (header != "Name" && !header.isEmpty()) ||
                !grid.isRowEmpty(1) || !grid.Cells(0, 1).isEmpty())
                return int(WrongRows);
            // A few fixed buffers may stay; the rows' memory may not.
            const bool kept = statusKb("VmSize:") - startKb > (8 << 10);
            return int(kept ? MemoryKept : OutOfMemory);
        });
    }
    // Both ends are reached, and nothing else happens on the way.
    QByteArray trail;
    QVERIFY2(sweepEndsWell(outcomes, OutOfMemory, Loaded, &trail), trail.constData());
}

QTEST_GUILESS_MAIN(TestLoadEmptyRows)
#include "tst_loademptyrows.moc"
