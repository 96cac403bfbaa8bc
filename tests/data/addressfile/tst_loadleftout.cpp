#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "FileVersion.h"
#include "LeftOut.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// What a load reads from the address file but cannot put into the table:
// bytes behind an end-of-file mark and text past the sixth cell. A save of
// the table would drop both, so the load must count them exactly, however
// the reads cut the file.

using namespace AddressFileFixture;

namespace {

const QByteArray Anna = "1|Anna|||||\r\n";
const QByteArray Bert = "2|Bert|||||\r\n";

// Another program appending a line each time the loader looks at the
// address file's size: the worst moment for a writer running alongside.
// While one of these lives, fstat() below appends Bert to the file.
class GrowingOnEveryLook final
{
public:
    explicit GrowingOnEveryLook(const QString& path)
    {
        const QByteArray native = QFile::encodeName(path);
        struct stat info
        {};
        if (::stat(native.constData(), &info) != 0)
            return;
        m_appender = ::open(native.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        m_device = info.st_dev;
        m_inode = info.st_ino;
        s_armed = this;
    }
    ~GrowingOnEveryLook()
    {
        s_armed = nullptr;
        if (m_appender >= 0)
            ::close(m_appender);
    }
    GrowingOnEveryLook(const GrowingOnEveryLook&) = delete;
    GrowingOnEveryLook& operator=(const GrowingOnEveryLook&) = delete;

    bool armed() const noexcept { return s_armed == this && m_appender >= 0; }

    // Someone looked at a file: the address file grows by a line.
    static void looked(const struct stat& info) noexcept
    {
        const GrowingOnEveryLook* grow = s_armed;
        if (grow && grow->m_appender >= 0 && info.st_dev == grow->m_device &&
            info.st_ino == grow->m_inode &&
            ::write(grow->m_appender, Bert.constData(), size_t(Bert.size())) != Bert.size())
            ::abort();
    }

private:
    static inline const GrowingOnEveryLook* s_armed = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_appender = -1;
};

} // namespace

extern "C" int fstat(int fd, struct stat* info)
{
    using Fstat = int (*)(int, struct stat*);
    static const auto next = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
    const int result = next(fd, info);
    if (result == 0)
        GrowingOnEveryLook::looked(*info);
    return result;
}

class TestLoadLeftOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsWhatTheTableLacks_data();
    void countsWhatTheTableLacks();
    void readsNoFurtherThanTheSizeAtOpening();
    void readsExactlyTheVersionItKeeps();
};

void TestLoadLeftOut::countsWhatTheTableLacks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    QTest::addColumn<long long>("bytesAfterMark");
    QTest::addColumn<long long>("linesAfterMark");
    QTest::addColumn<long long>("markLine");
    QTest::addColumn<long long>("extraLines");
    QTest::addColumn<long long>("firstExtraLine");

    QTest::newRow("a file this program wrote")
        << HeaderLine + Anna + Bert << 3 << 0LL << 0LL << 0LL << 0LL << 0LL;
    QTest::newRow("mark between two lines") << HeaderLine + Anna + "\x1a" + Bert + "3|Cleo|||||\r\n"
                                            << 2 << 26LL << 2LL << 3LL << 0LL << 0LL;
    QTest::newRow("mark inside a line, rest without line end")
        << HeaderLine + "1|An\x1ana|||||\r\n2|Bert" << 2 << 15LL << 2LL << 2LL << 0LL << 0LL;
    QTest::newRow("mark as the very last byte loses nothing")
        << HeaderLine + Anna + "\x1a" << 2 << 0LL << 0LL << 3LL << 0LL << 0LL;
    QTest::newRow("mark as the very first byte")
        << "\x1a" + HeaderLine << 1 << (long long)HeaderLine.size() << 1LL << 1LL << 0LL << 0LL;
    QTest::newRow("eight cells in two lines")
        << HeaderLine + "1|Anna|||||sieben|acht|\r\n" + Bert + "3|Cleo||||||x\r\n"
        << 4 << 0LL << 0LL << 0LL << 2LL << 2LL;
    QTest::newRow("empty cells past the sixth hold no text")
        << HeaderLine + "1|Anna|||||||||\r\n"
        << 2 << 0LL << 0LL << 0LL << 0LL << 0LL;
    QTest::newRow("an escaped separator past the sixth is text")
        << HeaderLine + "1|Anna||||||\\|\r\n"
        << 2 << 0LL << 0LL << 0LL << 1LL << 2LL;
    QTest::newRow("a lone backslash past the sixth is dropped anyway")
        << HeaderLine + "1|Anna||||||\\\r\n"
        << 2 << 0LL << 0LL << 0LL << 0LL << 0LL;
    QTest::newRow("both at once") << HeaderLine + "1|Anna|||||x|\r\n\x1a\r\n"
                                  << 2 << 2LL << 1LL << 3LL << 1LL << 2LL;
}

void TestLoadLeftOut::countsWhatTheTableLacks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QFETCH(long long, bytesAfterMark);
    QFETCH(long long, linesAfterMark);
    QFETCH(long long, markLine);
    QFETCH(long long, extraLines);
    QFETCH(long long, firstExtraLine);
    QTemporaryDir dir;
    const QString path = dir.filePath("Ordalis.tamru");
    writeAll(path, bytes);

    // Reads of one byte and of three cut every line, mark and separator.
    for (const size_t chunk : {size_t(1), size_t(3), size_t(1) << 18}) {
        AddressGrid grid;
        const LoadResult result = AddressFile::LoadStringGridFromFile(grid, path, chunk);
        const LeftOut& leftOut = result.leftOut;
        QCOMPARE(grid.RowCount(), rows);
        QCOMPARE(leftOut.bytesAfterEndMark, bytesAfterMark);
        QCOMPARE(leftOut.linesAfterEndMark, linesAfterMark);
        QCOMPARE(leftOut.endMarkLine, markLine);
        QCOMPARE(leftOut.linesWithExtraCells, extraLines);
        QCOMPARE(leftOut.firstLineWithExtraCells, firstExtraLine);
        QCOMPARE(leftOut.any(), bytesAfterMark > 0 || extraLines > 0);
        QVERIFY(result.version.exists());
        QCOMPARE(result.version.size(), static_cast<long long>(bytes.size()));
    }
}

// A file that another program keeps appending to must not keep the load
// going; what was added after opening belongs to a later version.
void TestLoadLeftOut::readsNoFurtherThanTheSizeAtOpening()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Ordalis.tamru");
    writeAll(path, HeaderLine + "1|Anna|||||\r\n");
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
        for (;;) {
            if (::write(fd, "2|Bert|||||\r\n", 13) != 13)
                ::_exit(1);
        }
    }
    AddressGrid grid;
    const LoadResult result = AddressFile::LoadStringGridFromFile(grid, path, 1);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    QVERIFY(result.version.size() > 0);
    // Every row read came from the bytes present at opening.
    QVERIFY(qsizetype(grid.RowCount()) * 13 <= result.version.size() + 13);
}

// A save compares the file on disk with the version the load kept, so the
// load must have read that version's bytes and no others, even when the
// file grows between any two looks at it.
void TestLoadLeftOut::readsExactlyTheVersionItKeeps()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Ordalis.tamru");
    writeAll(path, HeaderLine + Anna);

    AddressGrid grid;
    LoadResult result;
    {
        const GrowingOnEveryLook growing(path);
        QVERIFY(growing.armed());
        result = AddressFile::LoadStringGridFromFile(grid, path, 1);
    }

    const long long linesOfBert =
        (result.version.size() - HeaderLine.size() - Anna.size()) / Bert.size();
    QVERIFY(linesOfBert >= 1);
    QCOMPARE(qsizetype(grid.RowCount()), qsizetype(2 + linesOfBert));
    QCOMPARE(grid.Cells(1, grid.RowCount() - 1), QStringLiteral("Bert"));
    // The lines added after the version was taken make it an older one.
    QVERIFY(result.version.replacedOnDisk(FileVersion::onDisk(path, result.version)));
}

QTEST_GUILESS_MAIN(TestLoadLeftOut)
#include "tst_loadleftout.moc"
