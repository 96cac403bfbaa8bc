/*
 * Loads a file, lets something happen to it on disk, and asks the FileVersion taken at the load
 * whether another version stands there now. The data tables carry that something as a function,
 * which the test body calls with the path between the two looks. Saves that are handed a version
 * must throw FileChanged when the disk holds another one. Most rows work on a file written moments
 * before; those about old files take theirs from a shared stock, as ageing them takes seconds.
 */
#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "ContentDigest.h"
#include "FileChanged.h"
#include "FileVersion.h"
#include "GridFixture.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

// Another program (or a second copy of this one) saving the address file
// while the table is open: the version read at start tells whether the
// file on disk is still that one, and a save over another version is
// refused before anything is written. A copy beside the file never
// replaces anything.

using namespace AddressFileFixture;

namespace {

using Change = std::function<void(const QString& path)>;

// The name has four letters, as have Otto and Olga below, so putting one for the other keeps the
// file's size.
const QByteArray Anna = HeaderLine + "1|Anna|||||\r\n";

} // namespace

// Makes the function type known to Qt's meta-type system, through which addColumn and QFETCH pass
// a column's values.
Q_DECLARE_METATYPE(Change)

class TestFileVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row too, so a change made by one row is never seen by the next.
    void init();

    void digestIsTheKnownFunctionInPiecesOfAnySize_data();
    void digestIsTheKnownFunctionInPiecesOfAnySize();
    void changeOnDiskIsNoticed_data();
    void changeOnDiskIsNoticed();
    void quietFileChangedBehindItsTimes_data();
    void quietFileChangedBehindItsTimes();
    void saveOverAnotherVersionWritesNothing();
    void saveDoesNotReplaceAFileThatAppeared();
    void copyNeverReplacesAnything();
    void copyOfTheLongestNameFits();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestFileVersion::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
}

void TestFileVersion::digestIsTheKnownFunctionInPiecesOfAnySize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("expected");
    // Published XXH64 values (seed 0).
    QTest::newRow("nothing") << QByteArray() << quint64(0xEF46DB3751D8E999ull);
    QTest::newRow("a") << QByteArray("a") << quint64(0xD24EC4F1A98C6E5Bull);
    QTest::newRow("abc") << QByteArray("abc") << quint64(0x44BC2CF5AD770999ull);
    // 39 bytes: one full stripe of 32 and a tail of 7.
    QTest::newRow("longer than one stripe")
        << QByteArray("Nobody inspects the spammish repetition") << quint64(0xFBCEA83C8A378BF1ull);
}

void TestFileVersion::digestIsTheKnownFunctionInPiecesOfAnySize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, expected);
    // The result must not depend on how the bytes are cut. For the 39-byte text, 31 gives pieces
    // of 31 and 8, the second crossing the stripe's end at 32, and 64 gives a single piece. For no
    // bytes the loop never calls add, so result is asked of an untouched digest.
    for (const qsizetype piece : {qsizetype(1), qsizetype(5), qsizetype(31), qsizetype(64)}) {
        ContentDigest digest;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            digest.add(bytes.constData() + at, size_t(std::min(piece, bytes.size() - at)));
        QCOMPARE(quint64(digest.result()), expected);
    }
}

void TestFileVersion::changeOnDiskIsNoticed_data()
{
    QTest::addColumn<bool>("fileAtStart");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("nothing happened") << true << Change([](const QString&) {}) << false;
    // Reading may move the access time, which must not count as a change.
    QTest::newRow("read by someone else")
        << true << Change([](const QString& path) { (void)loaded(path); }) << false;
    QTest::newRow("a second copy saved it") << true << Change([](const QString& path) {
        auto other = loaded(path);
        other->addRow();
        AddressFile::SaveStringGridToFile(*other, path);
    }) << true;
    // Appending keeps the same file under the name and makes it longer, where a save may put a new
    // file in its place.
    QTest::newRow("appended to in place") << true << Change([](const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("2|Bert|||||\r\n");
    }) << true;
    // Within the same tick of the file system's clock neither size nor time
    // tell: only the bytes do.
    QTest::newRow("same size rewritten at once, time put back")
        << true << Change([](const QString& path) {
               struct stat before
               {};
               QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
               QFile file(path);
               // ReadWrite, because WriteOnly alone would empty the file on opening.
               QVERIFY(file.open(QIODevice::ReadWrite));
               // Skips the header line and the two bytes of "1|", so that Otto falls exactly on
               // Anna.
               file.seek(HeaderLine.size() + 2);
               file.write("Otto");
               // Closing writes out what QFile still buffers. Done after utimensat, that write
               // would set the modification time anew.
               file.close();
               const timespec times[2] = {before.st_atim, before.st_mtim};
               QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
           })
        << true;
    // The answer is whether a save would destroy someone's version, not whether anything differs,
    // so a vanished file gives false.
    QTest::newRow("deleted: nothing left to destroy")
        << true << Change([](const QString& path) { QVERIFY(QFile::remove(path)); }) << false;
    QTest::newRow("created after a start without a file")
        << false << Change([](const QString& path) { writeAll(path, Anna); }) << true;
}

void TestFileVersion::changeOnDiskIsNoticed()
{
    QFETCH(bool, fileAtStart);
    QFETCH(Change, change);
    QFETCH(bool, replaced);
    if (fileAtStart)
        writeAll(m_path, Anna);
    AddressGrid grid;
    const FileVersion version = AddressFile::LoadStringGridFromFile(grid, m_path).version;
    QCOMPARE(version.exists(), fileAtStart);

    change(m_path);
    const FileVersion now = FileVersion::onDisk(m_path, version);
    QCOMPARE(version.replacedOnDisk(now), replaced);
    // Holds for the row that puts the time back as well: that time is the one of writeAll, moments
    // ago.
    if (replaced) {
        // What the user is told: when the file on disk was written.
        QVERIFY(qAbs(now.modified().secsTo(QDateTime::currentDateTime())) < 60);
    }
}

namespace {

// Files last changed a while ago, so that their times alone identify them
// (no digest needed for a file written moments before it was read). Made
// once for all rows: the wait is seconds long.
class QuietFiles final
{
public:
    // Built on the first call, so the wait falls into the first row that takes a file, and runs
    // without such rows don't pay for it.
    static QuietFiles& instance()
    {
        static QuietFiles files;
        return files;
    }

    // Gives each caller a file of its own, as the changes spoil it: 0.tamru, then 1.tamru and so
    // on. No more than Count calls find a file; the five rows below use five of the eight.
    QString take() { return m_dir.filePath(QString::number(m_taken++) + QStringLiteral(".tamru")); }

private:
    static constexpr int Count = 8;

    QuietFiles()
    {
        for (int i = 0; i < Count; ++i) {
            const QString path = m_dir.filePath(QString::number(i) + QStringLiteral(".tamru"));
            writeAll(path, Anna);
            const timespec past[2] = {{1577836800, 0}, {1577836800, 0}}; // 2020-01-01
            ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0);
        }
        // utimensat sets the access and modification times, but the system stamps the change time
        // with the present, and no call sets that one back. It can only grow old by waiting, once
        // for all the files.
        QTest::qSleep(3500);
    }

    // Lives as long as the static object, so init, which replaces the test's own folder, leaves
    // these files alone.
    QTemporaryDir m_dir;
    int m_taken = 0;
};

// Restores the very time the stock was made with, so the modification time equals the one seen at
// the load. The change time still moves to now.
void putTimesBack(const QString& path)
{
    const timespec past[2] = {{1577836800, 0}, {1577836800, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0), 0);
}

} // namespace

void TestFileVersion::quietFileChangedBehindItsTimes_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("replaced");

    // touch -d, cp -p, rsync -t: the same size, the old time.
    QTest::newRow("rewritten in place, same size, time set back")
        << Change([](const QString& path) {
               QFile file(path);
               QVERIFY(file.open(QIODevice::ReadWrite));
               file.seek(HeaderLine.size() + 2);
               file.write("Otto");
               file.close();
               putTimesBack(path);
           })
        << true;
    QTest::newRow("deleted and made again, same size, time set back")
        << Change([](const QString& path) {
               QVERIFY(QFile::remove(path));
               writeAll(path, HeaderLine + "1|Olga|||||\r\n");
               putTimesBack(path);
           })
        << true;
    // The write has moved the change time, so the times alone can't settle it; the equal bytes
    // must.
    QTest::newRow("the same bytes written again, time set back") << Change([](const QString& path) {
        writeAll(path, Anna);
        putTimesBack(path);
    }) << false;
    QTest::newRow("only its permissions changed") << Change([](const QString& path) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }) << false;
    // A hard link raises the link count and moves the change time, but leaves the contents alone.
    QTest::newRow("given a second name") << Change([](const QString& path) {
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(path + QStringLiteral(".link")).constData()),
                 0);
    }) << false;
}

void TestFileVersion::quietFileChangedBehindItsTimes()
{
    QFETCH(Change, change);
    QFETCH(bool, replaced);
    const QString path = QuietFiles::instance().take();
    AddressGrid grid;
    const FileVersion version = AddressFile::LoadStringGridFromFile(grid, path).version;
    QVERIFY(version.exists());
    change(path);
    QCOMPARE(version.replacedOnDisk(FileVersion::onDisk(path, version)), replaced);
    // What a recovery record keeps of the version compares alike.
    const std::optional<FileVersion> kept = FileVersion::deserialized(version.serialized());
    QVERIFY(kept);
    // Looks at the disk anew with the restored version, so nothing from the original object helps
    // the comparison.
    QCOMPARE(kept->replacedOnDisk(FileVersion::onDisk(path, *kept)), replaced);
}

void TestFileVersion::saveOverAnotherVersionWritesNothing()
{
    writeAll(m_path, Anna);
    AddressGrid mine;
    const FileVersion version = AddressFile::LoadStringGridFromFile(mine, m_path).version;
    mine.setCells(1, 1, QStringLiteral("Anna Meier"));

    auto other = loaded(m_path);
    other->setCells(1, 1, QStringLiteral("Anna Schmidt"));
    // Saved without a version, which means no check: it replaces the file and moves Anna to the
    // .bak file.
    AddressFile::SaveStringGridToFile(*other, m_path);
    const QByteArray theirs = readAll(m_path);

    try {
        AddressFile::SaveStringGridToFile(mine, m_path, &version);
        QFAIL("saved over another program's version");
    } catch (const FileChanged& changed) {
        QVERIFY(changed.now().exists());
        QCOMPARE(changed.now().size(), static_cast<long long>(theirs.size()));
        QVERIFY(!changed.text().isEmpty());
    }
    QCOMPARE(readAll(m_path), theirs);
    // The backup is still the version before theirs.
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{"Ordalis.tamru", "Ordalis.tamru.bak"}));
    // Had the refused save made its backup before checking, theirs would stand here.
    QCOMPARE(readAll(m_path + ".bak"), Anna);

    // Once the user has seen that version, it may be replaced.
    const FileVersion seen = FileVersion::onDisk(m_path, version);
    AddressFile::SaveStringGridToFile(mine, m_path, &seen);
    QCOMPARE(loaded(m_path)->Cells(1, 1), QStringLiteral("Anna Meier"));
}

void TestFileVersion::saveDoesNotReplaceAFileThatAppeared()
{
    AddressGrid mine;
    // The version of a missing file is a statement too: nothing stood there. Handed to a save it
    // demands that this still holds, unlike a save without any version, which replaces what it
    // finds.
    const FileVersion none = AddressFile::LoadStringGridFromFile(mine, m_path).version;
    QVERIFY(!none.exists());
    mine.fillSample();
    writeAll(m_path, Anna);

    QVERIFY_THROWS_EXCEPTION(FileChanged, AddressFile::SaveStringGridToFile(mine, m_path, &none));
    QCOMPARE(readAll(m_path), Anna);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});

    // Gone again before the save: the table goes where nothing stands.
    QVERIFY(QFile::remove(m_path));
    AddressFile::SaveStringGridToFile(mine, m_path, &none);
    QCOMPARE(loaded(m_path)->Cells(1, 1), QStringLiteral("Vorname Nachname..."));
}

void TestFileVersion::copyNeverReplacesAnything()
{
    writeAll(m_path, Anna);
    QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner));
    auto grid = GridFixture::make({Header, {"1", "Bert"}});
    // The 42 seconds don't appear in the name, and all three copies use the same moment, so they
    // compete for one name and the counter starts at (2).
    const QDateTime when(QDate(2026, 12, 14), QTime(10, 15, 42));
    const QString first = m_dir->filePath("Ordalis Kopie 2026-12-14 10-15.tamru");
    const QString second = m_dir->filePath("Ordalis Kopie 2026-12-14 10-15 (2).tamru");
    const QString third = m_dir->filePath("Ordalis Kopie 2026-12-14 10-15 (3).tamru");

    QCOMPARE(AddressFile::SaveCopy(*grid, m_path, when), first);
    QCOMPARE(AddressFile::SaveCopy(*grid, m_path, when), second);
    // A name someone else took in between is skipped, not replaced.
    writeAll(third, "fremd");
    QCOMPARE(AddressFile::SaveCopy(*grid, m_path, when),
             m_dir->filePath("Ordalis Kopie 2026-12-14 10-15 (4).tamru"));

    QCOMPARE(readAll(third), QByteArray("fremd"));
    QCOMPARE(readAll(m_path), Anna);
    QCOMPARE(readAll(first), HeaderLine + "1|Bert|||||\r\n");
    QCOMPARE(readAll(second), readAll(first));
    // As private as the file it stands in for.
    QCOMPARE(QFile::permissions(first) & 0x0777, QFile::permissions(m_path) & 0x0777);
    // The file itself, three copies and the foreign one; a copy makes no backup and leaves no
    // temporary file.
    QCOMPARE(entriesOf(m_dir->path()).size(), 5);
}

void TestFileVersion::copyOfTheLongestNameFits()
{
    // 255 bytes, the umlauts two each.
    const QString name = QString(100, u'\u00e4') + QString(49, u'n') + ".tamru";
    // 100 * 2 + 49 + 6 = 255, the most a name may have on the usual Linux file systems. The copy's
    // ending from " Kopie" on takes 29 bytes, which leaves 226 for the front: room for all the
    // umlauts (200) and at most 26 of the 49 n. So only n may be cut away, and the checks below
    // can ask for all 100 umlauts.
    QCOMPARE(QFile::encodeName(name).size(), 255);
    const QString path = m_dir->filePath(name);
    writeAll(path, Anna);
    auto grid = GridFixture::make({Header, {"1", "Bert"}});
    const QDateTime when(QDate(2026, 12, 14), QTime(10, 15));
    const QString copy = AddressFile::SaveCopy(*grid, path, when);
    const QString copyName = QFileInfo(copy).fileName();
    QVERIFY2(copyName.endsWith(" Kopie 2026-12-14 10-15.tamru"), qPrintable(copyName));
    QVERIFY(copyName.startsWith(QString(100, u'\u00e4')));
    QVERIFY(QFile::encodeName(copyName).size() <= 255);
    QCOMPARE(readAll(copy), HeaderLine + "1|Bert|||||\r\n");
    QCOMPARE(readAll(path), Anna);
}

QTEST_GUILESS_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
