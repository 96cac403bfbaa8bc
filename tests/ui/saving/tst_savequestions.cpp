/*
 * Drives the main window's close() against real files and checks which questions appear, what they
 * say and which bytes are left on disk. A test builds Windows on a path, changes the grid or the
 * file behind the program's back, sets up ModalAnswer objects and then calls close(), whose result
 * tells whether the answers let the window go. The answers must exist before close(), because the
 * questions open inside that call. saveOtherVersion() plays the second program, while SmallDisk
 * and FileSizeLimit take away the room a save needs.
 */
#include "AddressFile.h"
#include "Clock.h"
#include "FileVersion.h"
#include "WindowFixture.h"

#include <QDir>
#include <QLabel>

#include <optional>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Saving at closing never destroys what the user has not seen: text the
// load left out of the table, or a version of the file that another
// program wrote meanwhile. Each is asked first, going back is the default,
// and the file stays byte for byte as it was unless the user goes on.

namespace {

// One entry in the form a save writes it, so it serves both as input and as the expected result of
// a save.
const QByteArray Anna = HeaderLine + "1|Anna|||||\r\n";

// Another program saving its own table over the file.
QByteArray saveOtherVersion(const QString& path)
{
    // Loading first keeps the entries already in the file, so the other version is the old table
    // plus one row. Row 0 is the header, and RowCount() - 1 is the row just added.
    AddressGrid other;
    AddressFile::LoadStringGridFromFile(other, path);
    other.addRow();
    other.setCells(1, other.RowCount() - 1, QStringLiteral("Zweite Kopie"));
    AddressFile::SaveStringGridToFile(other, path);
    return readFile(path);
}

// A small file system at a folder, seen only by the thread that mounts it
// (the one the windows run on) and gone with the object. Only the
// super-user can mount one in a process that already runs threads.
class SmallDisk final
{
public:
    // m_folder is set only after a successful mount, so a failed one leaves nothing to undo here.
    // MNT_DETACH takes the file system out of the tree even while a file on it is still open.
    ~SmallDisk()
    {
        if (!m_folder.isEmpty())
            ::umount2(m_folder.constData(), MNT_DETACH);
    }

    bool mount(const QString& folder, long long bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        // The order matters: unshare() gives this thread its own mount table, and the recursive
        // MS_PRIVATE then stops mounts made in it from spreading back to the rest of the system.
        // Only after both is the tmpfs mounted.
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData()) != 0)
            return false;
        m_folder = QFile::encodeName(folder);
        return true;
    }

    // Takes all room but `free` bytes, until release().
    bool fill(long long free)
    {
        m_filler = m_folder + "/Fuellung";
        const int fd = ::open(m_filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        struct statvfs disk
        {};
        // posix_fallocate() reserves real blocks, where a file merely extended would be sparse and
        // take no room. It returns an error number instead of setting errno, so 0 means success.
        // It refuses a length of zero or less, so `free` must be smaller than the room available.
        const bool filled =
            fd >= 0 && ::fstatvfs(fd, &disk) == 0 &&
            ::posix_fallocate(
                fd, 0, off_t(static_cast<long long>(disk.f_bavail) * disk.f_frsize - free)) == 0;
        // Closing gives no room back; the blocks stay taken until release() unlinks the file.
        if (fd >= 0)
            ::close(fd);
        return filled;
    }

    void release() { ::unlink(m_filler.constData()); }

private:
    QByteArray m_folder;
    QByteArray m_filler;
};

// Files of this process may not grow past a size, until the object goes.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(long long bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        // Growing a file past the limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it lets the write fail with an error that the save can report. The signal stays
        // ignored after this object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit keeps its value, so release() can raise
        // the soft one again without privileges.
        const rlimit limit{rlim_t(bytes), m_before.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { release(); }

    bool set() const { return m_set; }
    void release()
    {
        // Clearing m_set makes a second call harmless, as when the destructor follows an explicit
        // release(). A limit that never took hold is not restored either.
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_before);
        m_set = false;
    }

private:
    rlimit m_before{};
    bool m_set = false;
};

// An entry takes 69 bytes plus twice the digits of its number, 71 for entry 1. 300 entries come to
// 22,284 bytes after the header, large enough that a copy of the book needs far more room than an
// edited name adds.
QByteArray bookOf(int entries)
{
    QByteArray bytes = HeaderLine;
    // The literal is split after \xdf because the e behind it would be read as one more hex digit.
    // The doubled backslashes put the four characters \r\n into the field; only the pair at the
    // end is a real line end.
    for (int i = 1; i <= entries; ++i)
        bytes += QByteArray::number(i) + "|Eintrag " + QByteArray::number(i) +
                 "|030 12345|Hauptstra\xdf" + "e 1\\r\\n10115 Berlin|01.02.1980|Notiz|\r\n";
    return bytes;
}

} // namespace

class TestSaveQuestions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void leftOutTextIsNamedBeforeItIsOverwritten();
    void changedFile_data();
    void changedFile();
    void fileCreatedAfterAStartWithoutOne();
    void changeWhileTheQuestionsAreOpenIsAskedAbout();
    void noRoomForTheSaveKeepsFileAndTableUnsaved_data();
    void noRoomForTheSaveKeepsFileAndTableUnsaved();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Gives each test, and each data row, an empty folder. m_path only names a file there; a test that
// needs one writes it before building Windows.
void TestSaveQuestions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
}

void TestSaveQuestions::leftOutTextIsNamedBeforeItIsOverwritten()
{
    QByteArray bytes = HeaderLine + "1|Anna|||||Notiz 2|\r\n\x1a";
    for (int i = 2; i <= 1000; ++i)
        bytes += QByteArray::number(i) + "|Eintrag " + QByteArray::number(i) + "|||||\r\n";
    writeFile(m_path, bytes);
    Windows windows(m_path);
    QVERIFY(windows.show());
    // The header row and Anna: loading stopped at the 0x1a.
    QCOMPARE(windows.grid().RowCount(), 2);

    {
        // The block ends this pair of answers before the next close() gets its own pair.
        ModalAnswer save("SaveQuestion", "&Ja");
        ModalAnswer leftOut("LeftOutQuestion", "&Zurück");
        QVERIFY(!windows.main().close());
        QVERIFY(leftOut.seen());
        QCOMPARE(leftOut.caption(), QStringLiteral("Ordalis"));
        QCOMPARE(leftOut.icon(), QMessageBox::Warning);
        QCOMPARE(leftOut.buttons(), (QStringList{QString::fromUtf8("&Überschreiben"), "&Zurück"}));
        QCOMPARE(leftOut.defaultButton(), QStringLiteral("&Zurück"));
        QCOMPARE(leftOut.escapeButton(), QStringLiteral("&Zurück"));
        // 999 lines of "<n>|Eintrag <n>|||||" with CR LF.
        QCOMPARE(bytes.size() - bytes.indexOf('\x1a') - 1, 21768);
        QVERIFY2(
            leftOut.text().contains(QString::fromUtf8(
                "• 999 Zeilen (21.768 Bytes) hinter dem Dateiende-Zeichen (Strg+Z) in Zeile 3")),
            qPrintable(leftOut.text()));
        QVERIFY2(leftOut.text().contains(
                     QString::fromUtf8("• der Text nach der sechsten Spalte in 1 Zeile, zuerst in "
                                       "Zeile 2")),
                 qPrintable(leftOut.text()));
    }
    QVERIFY(windows.main().isVisible());
    QVERIFY(!windows.main().Panel3->isVisible());
    QCOMPARE(readFile(m_path), bytes);

    ModalAnswer save("SaveQuestion", "&Ja");
    ModalAnswer leftOut("LeftOutQuestion", QString::fromUtf8("&Überschreiben"));
    QVERIFY(windows.main().close());
    // Going on drops both the text after the sixth column and everything from the 0x1a on.
    QCOMPARE(readFile(m_path), Anna);
}

void TestSaveQuestions::changedFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    // "mine" and "theirs" stand for bytes that exist only once the test has run both saves'
    // preparations; changedFile() resolves them. An empty inCopy means that no copy may appear.
    QTest::addColumn<QString>("inFile");
    QTest::addColumn<QString>("inCopy");
    QTest::newRow("Zurück: nothing written") << "&Zurück" << false << "theirs"
                                             << "";
    QTest::newRow("Überschreiben: the table replaces it")
        << QString::fromUtf8("&Überschreiben") << true << "mine"
        << "";
    QTest::newRow("Als Kopie speichern: both kept") << "Als &Kopie speichern" << true << "theirs"
                                                    << "mine";
}

void TestSaveQuestions::changedFile()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(QString, inFile);
    QFETCH(QString, inCopy);
    // The fixed time makes the copy's name predictable: 10:15:30 becomes "10-15", without the
    // seconds.
    Clock::Fixed now(QDateTime(QDate(2026, 12, 14), QTime(10, 15, 30)));
    writeFile(m_path, Anna);
    Windows windows(m_path);
    QVERIFY(windows.show());
    windows.grid().setCells(1, 1, QStringLiteral("Anna Meier"));
    const QByteArray mine = HeaderLine + "1|Anna Meier|||||\r\n";
    // This must follow the load in Windows, or the window would know this version already. The
    // time is read before close(), since overwriting would change it.
    const QByteArray theirs = saveOtherVersion(m_path);
    const QDateTime written = FileVersion::onDisk(m_path, FileVersion()).modified();

    ModalAnswer save("SaveQuestion", "&Ja");
    ModalAnswer changed("ChangedQuestion", answer);
    // Set up for all rows, but expected to be seen only in the one that writes a copy.
    ModalAnswer copied("CopySavedNote", "OK");
    QCOMPARE(windows.main().close(), closes);
    QVERIFY(changed.seen());
    QCOMPARE(changed.caption(), QStringLiteral("Ordalis"));
    QCOMPARE(changed.icon(), QMessageBox::Warning);
    QCOMPARE(changed.buttons(),
             (QStringList{QString::fromUtf8("&Überschreiben"), "Als &Kopie speichern", "&Zurück"}));
    QCOMPARE(changed.defaultButton(), QStringLiteral("&Zurück"));
    QCOMPARE(changed.escapeButton(), QStringLiteral("&Zurück"));
    QVERIFY2(changed.text().contains(written.toString("'wurde am 'dd.MM.yyyy' um 'HH:mm:ss' Uhr "
                                                      "geändert'")),
             qPrintable(changed.text()));

    QCOMPARE(readFile(m_path), inFile == "mine" ? mine : theirs);
    const QString copy = m_dir->filePath("Ordalis Kopie 2026-12-14 10-15.tamru");
    QCOMPARE(copied.seen(), !inCopy.isEmpty());
    if (inCopy.isEmpty()) {
        QVERIFY(!QFile::exists(copy));
    } else {
        QCOMPARE(readFile(copy), mine);
        QVERIFY2(copied.text().contains(copy), qPrintable(copied.text()));
    }
    QCOMPARE(windows.main().isVisible(), !closes);
}

void TestSaveQuestions::fileCreatedAfterAStartWithoutOne()
{
    Windows windows(m_path);
    QVERIFY(windows.show());
    // Written only after the window started without a file, so the table on screen holds nothing
    // of Anna.
    writeFile(m_path, Anna);

    {
        ModalAnswer save("SaveQuestion", "&Ja");
        ModalAnswer changed("ChangedQuestion", "&Zurück");
        QVERIFY(!windows.main().close());
        QVERIFY(changed.seen());
        QVERIFY2(changed.text().contains("angelegt, nachdem Ordalis ohne sie gestartet ist"),
                 qPrintable(changed.text()));
    }
    QCOMPARE(readFile(m_path), Anna);

    ModalAnswer save("SaveQuestion", "&Ja");
    ModalAnswer changed("ChangedQuestion", QString::fromUtf8("&Überschreiben"));
    QVERIFY(windows.main().close());
    // Loading into the window's own grid replaces its contents, so the cell below comes from the
    // file: the sample entry of a start without a file, now in Anna's place.
    QCOMPARE(AddressFile::LoadStringGridFromFile(windows.grid(), m_path).version.exists(), true);
    QCOMPARE(windows.grid().Cells(1, 1), QStringLiteral("Vorname Nachname..."));
}

// The file may change after the check at "Ja", while another question is
// open; the write itself checks once more and the user is asked again.
void TestSaveQuestions::changeWhileTheQuestionsAreOpenIsAskedAbout()
{
    writeFile(m_path, Anna);
    Windows windows(m_path);
    QVERIFY(windows.show());
    // Text that brings up LossyQuestion, the question during which the file is changed.
    windows.grid().setCells(3, 1, QString::fromUtf8("Łódź"));
    QByteArray theirs;

    ModalAnswer save("SaveQuestion", "&Ja");
    // The callback saves the other version while this question is open, after the first check
    // found the file unchanged.
    ModalAnswer lossy("LossyQuestion", "Trotzdem &speichern",
                      [&] { theirs = saveOtherVersion(m_path); });
    ModalAnswer changed("ChangedQuestion", "&Zurück");
    QVERIFY(!windows.main().close());
    QVERIFY(lossy.seen());
    QVERIFY(changed.seen());
    QCOMPARE(readFile(m_path), theirs);
}

void TestSaveQuestions::noRoomForTheSaveKeepsFileAndTableUnsaved_data()
{
    QTest::addColumn<bool>("smallDisk"); // else a limit on the size of files
    QTest::newRow("a small disk with room for the file's growth only") << true;
    QTest::newRow("a file-size limit with room for the file's growth only") << false;
}

// A file with a second name is written in place, behind its previous
// version and a synced copy of old and new content. Without room for those
// "Ja" says so and writes nothing: the window stays, the table and its
// crash record stay unsaved, and a later "Ja" with room saves.
void TestSaveQuestions::noRoomForTheSaveKeepsFileAndTableUnsaved()
{
    QFETCH(bool, smallDisk);
    const QString folder = m_dir->filePath("Ordalis");
    QVERIFY(QDir().mkpath(folder));
    SmallDisk disk;
    // Mounted before any file is written, as the mount would hide what the folder held.
    if (smallDisk && !disk.mount(folder, 64 * 4096))
        QSKIP("mounting a small file system here needs the super-user");
    const QString path = folder + "/Ordalis.tamru";
    const QString second = folder + "/Zweitname.tamru";
    const QByteArray book = bookOf(300);
    writeFile(path, book);
    // The second name is a hard link, so both paths lead to the same file.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    const auto records = [&] {
        return QDir(folder).entryList({".Ordalis.tamru.recovery-*"}, QDir::Files | QDir::Hidden);
    };

    Windows windows(path);
    QVERIFY(windows.show());
    windows.grid().setCells(1, 1, QStringLiteral("Anna Meier"));
    // The crash record must be on disk before the room is taken, or it would itself fail for lack
    // of space.
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), 1, 5000);
    std::optional<FileSizeLimit> limit;
    if (smallDisk) {
        // Half the book is ample for the one byte that "Anna Meier" adds to "Eintrag 1", but too
        // little for a copy of the book.
        QVERIFY(disk.fill(book.size() / 2));
    } else {
        limit.emplace(book.size() + 16);
        QVERIFY(limit->set());
    }
    {
        ModalAnswer save("SaveQuestion", "&Ja");
        ModalAnswer error("ErrorBox", "OK");
        QVERIFY(!windows.main().close());
        QVERIFY(error.seen());
        QCOMPARE(error.text(), QStringLiteral("Zu wenig Speicherplatz."));
    }
    QVERIFY(windows.main().isVisible());
    QCOMPARE(readFile(path), book);
    QCOMPARE(readFile(second), book);
    QCOMPARE(records().size(), 1);
    QCOMPARE(windows.grid().Cells(1, 1), QStringLiteral("Anna Meier"));

    if (smallDisk)
        disk.release();
    else
        limit->release();
    ModalAnswer save("SaveQuestion", "&Ja");
    QVERIFY(windows.main().close());
    QByteArray saved = book;
    // Matches the first entry only: in "11|Eintrag 11|" the text after "1|Eintrag 1" is another 1,
    // not a bar.
    saved.replace("1|Eintrag 1|", "1|Anna Meier|");
    // Read through the second name, this shows that the file was written in place; a replaced file
    // would leave the old content here.
    QCOMPARE(readFile(second), saved);
    QVERIFY(records().isEmpty());
}

QTEST_MAIN(TestSaveQuestions)
#include "tst_savequestions.moc"
