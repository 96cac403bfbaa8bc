/*
 * Runs AddressFile's load and save on real files in a temporary folder and checks error codes,
 * German texts, file contents and the list of folder entries. Each test sets up a file system
 * state, calls load or save, then compares the file and what lies beside it. Saves that need lower
 * limits or another user run in child processes, so the test process keeps its own rights and
 * limits. The later tests leave half-written copies and recovery records behind and check that a
 * later start or save finds or removes them. Helpers such as readAll, entriesOf and loaded come
 * from the AddressFileFixture namespace.
 */
#include "AbandonedRecord.h"
#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "ChildProcess.h"
#include "FileError.h"
#include "GridFixture.h"
#include "LockHolder.h"
#include "RecoveryRecord.h"
#include "SideFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The address file against the file system: missing files, bad paths,
// locks, refused and failing writes, links and permissions. Whatever fails,
// the old file stays as it was and no temporary file is left behind.

using namespace AddressFileFixture;

// Qt Test calls each slot once per row of the matching slot with the suffix _data, or once if
// there is none. The test slots share only m_dir and m_path, so none depends on what another left
// behind.
class TestAddressFileSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void missingFileLeavesGridUntouched();
    void badPathsReportGermanErrors_data();
    void badPathsReportGermanErrors();
    void lockedFileIsRefusedWith32_data();
    void lockedFileIsRefusedWith32();
    void readOnlyFolderKeepsTheOldFile();
    void writeFailingPartWayKeepsTheOldFile();
    void symbolicLinkAndPermissionsSurviveASave();
    void killedSavesLeaveNothingBehind_data();
    void killedSavesLeaveNothingBehind();
    void everyNameTheFolderTakesCanBeSaved_data();
    void everyNameTheFolderTakesCanBeSaved();

private:
    // Owns the folder. Assigning a new one in init() deletes the previous folder with its
    // contents, which works only if the test before has given back write permission on it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Runs before every test and every data row. It only sets the path; a test that needs an existing
// file must write it first.
void TestAddressFileSystem::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
}

void TestAddressFileSystem::missingFileLeavesGridUntouched()
{
    auto grid = GridFixture::make({{"", "Name"}, {"1", "Anna"}, {"2", "Bert"}});
    // Nothing has created m_path, so this load must return without throwing. The grid then still
    // has its header and two rows, and Cells(1, 2), column 1 of row 2, is still "Bert".
    AddressFile::LoadStringGridFromFile(*grid, m_path);
    QCOMPARE(grid->RowCount(), 3);
    QCOMPARE(grid->Cells(1, 2), QStringLiteral("Bert"));
}

// Every row expects code 3, whichever system error lies behind it: missing folder, name too long,
// folder instead of file, or link loop.
void TestAddressFileSystem::badPathsReportGermanErrors_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("save into a missing folder")
        << "fehlt/Ordalis.tamru" << true << 3 << "Ungültiger Dateiname";
    QTest::newRow("save with a name too long")
        << QString(300, 'n') << true << 3 << "Ungültiger Dateiname";
    QTest::newRow("load a folder") << "Ordner" << false << 3 << "Ungültiger Dateiname";
    QTest::newRow("save over a folder") << "Ordner" << true << 3 << "Ungültiger Dateiname";
    QTest::newRow("load a symbolic link loop")
        << "Schleife" << false << 3 << "Ungültiger Dateiname";
    QTest::newRow("save over a symbolic link loop")
        << "Schleife" << true << 3 << "Ungültiger Dateiname";
    QTest::newRow("load through a looping folder")
        << "Schleife/Ordalis.tamru" << false << 3 << "Ungültiger Dateiname";
}

// The same folder and link loop are set up for all rows, so the final list of entries is the same
// whether the row loads or saves.
void TestAddressFileSystem::badPathsReportGermanErrors()
{
    QFETCH(QString, relative);
    QFETCH(bool, save);
    QFETCH(int, code);
    QFETCH(QString, text);
    QVERIFY(QDir(m_dir->path()).mkdir("Ordner"));
    // Schleife -> Kreis -> Schleife
    QVERIFY(QFile::link("Kreis", m_dir->filePath("Schleife")));
    // Both links hold bare relative names, which the system resolves from the folder they stand
    // in. Following either one comes back to itself until the system gives up.
    QVERIFY(QFile::link("Schleife", m_dir->filePath("Kreis")));
    const QString path = m_dir->filePath(relative);
    auto grid = GridFixture::make({Header, {"1", "Anna"}});
    try {
        if (save)
            AddressFile::SaveStringGridToFile(*grid, path);
        else
            AddressFile::LoadStringGridFromFile(*grid, path);
        // Reached only if no FileError was thrown. QFAIL records the failure and returns from the
        // test, so the catch block is not involved.
        QFAIL("no error");
    } catch (const FileError& error) {
        QCOMPARE(error.code(), code);
        QCOMPARE(error.text(), text);
    }
    // Three entries and no more: a refused save must not have left a temporary file, nor replaced
    // a link or the folder by a file.
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{"Kreis", "Ordner", "Schleife"}));
}

void TestAddressFileSystem::lockedFileIsRefusedWith32_data()
{
    QTest::addColumn<LockHolder::Kind>("kind");
    QTest::addColumn<int>("operation");
    // Tells whether the lock also shuts out readers. Saving is refused in every row; loading is
    // refused only where this is true.
    QTest::addColumn<bool>("exclusive");
    QTest::newRow("second copy writing") << LockHolder::Kind::Flock << LOCK_EX << true;
    QTest::newRow("second copy reading") << LockHolder::Kind::Flock << LOCK_SH << false;
    QTest::newRow("lockf") << LockHolder::Kind::Lockf << 0 << true;
    QTest::newRow("fcntl write lock") << LockHolder::Kind::Fcntl << int(F_WRLCK) << true;
    QTest::newRow("fcntl read lock") << LockHolder::Kind::Fcntl << int(F_RDLCK) << false;
}

// Tries a save and a load while the lock is held, then saves again once it is gone. The last save
// shows that the refusals came from the lock and changed nothing lasting.
void TestAddressFileSystem::lockedFileIsRefusedWith32()
{
    QFETCH(LockHolder::Kind, kind);
    QFETCH(int, operation);
    QFETCH(bool, exclusive);
    const QByteArray before = HeaderLine + "1|Anna|||||\r\n";
    writeAll(m_path, before);
    auto grid = GridFixture::make({Header, {"1", "Bert"}});

    {
        // Lives only in this inner block. The lock has to end with it, or the save after the block
        // would be refused as well.
        LockHolder holder(m_path, operation, kind);
        QVERIFY(holder.locked());

        try {
            AddressFile::SaveStringGridToFile(*grid, m_path);
            QFAIL("saved over a file another program holds");
        } catch (const FileError& error) {
            QCOMPARE(error.code(), 32);
            QCOMPARE(error.text(), QStringLiteral("E/A-Fehler 32"));
        }
        QCOMPARE(readAll(m_path), before);

        // A grid of its own, so that the row with "Anna" seen after a shared load can only come
        // from the file and not from the "Bert" grid.
        AddressGrid reader;
        if (exclusive) {
            QVERIFY_THROWS_EXCEPTION(FileError,
                                     AddressFile::LoadStringGridFromFile(reader, m_path));
        } else {
            AddressFile::LoadStringGridFromFile(reader, m_path); // readers share
            QCOMPARE(reader.Cells(1, 1), QStringLiteral("Anna"));
        }
    }
    AddressFile::SaveStringGridToFile(*grid, m_path);
    QCOMPARE(loaded(m_path)->Cells(1, 1), QStringLiteral("Bert"));
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{"Ordalis.tamru", "Ordalis.tamru.bak"}));
    // The backup holds the bytes from before the one save that succeeded. The refused attempt has
    // put nothing else in its place.
    QCOMPARE(readAll(m_path + ".bak"), before);
}

void TestAddressFileSystem::readOnlyFolderKeepsTheOldFile()
{
    const QByteArray before = HeaderLine + "1|Anna|||||\r\n";
    writeAll(m_path, before);
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther));
    auto grid = GridFixture::make({Header, {"1", "Bert"}});
    // The child gives up its rights for good, so the switch must not happen in the test process.
    // 254 marks a failed switch and cannot be mistaken for the expected code 5.
    const int code = inChild([&] {
        // The super-user may write anywhere; run as a plain user instead.
        if (!becomePlainUser())
            return 254;
        return saveReturningCode(*grid, m_path);
    });
    // Comes before the checks because a failing QCOMPARE leaves the function at once, and a folder
    // without write permission could not be emptied and removed.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(code, 5);
    QCOMPARE(FileError(code).text(), QStringLiteral("Dateizugriff verweigert"));
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});
}

void TestAddressFileSystem::writeFailingPartWayKeepsTheOldFile()
{
    const QByteArray before = HeaderLine + "1|Anna|||||\r\n";
    writeAll(m_path, before);
    auto grid = largeGrid();
    // The limit lets the write begin and then fail, so the error comes after part of the new
    // content is out. The large grid is needed because a single row would fit under the limit.
    const int code = saveUnderFileSizeLimit(*grid, m_path);
    QCOMPARE(code, 101);
    QCOMPARE(FileError(code).text(), QStringLiteral("Zu wenig Speicherplatz"));
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});
}

void TestAddressFileSystem::symbolicLinkAndPermissionsSurviveASave()
{
    QVERIFY(QDir(m_dir->path()).mkdir("echt"));
    const QString target = m_dir->filePath("echt/adressen.tamru");
    writeAll(target, HeaderLine);
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(QFile::link(target, m_path));

    auto grid = GridFixture::make({Header, {"1", "Anna"}});
    AddressFile::SaveStringGridToFile(*grid, m_path);
    QVERIFY(QFileInfo(m_path).isSymLink());
    QCOMPARE(readAll(target), HeaderLine + "1|Anna|||||\r\n");
    // The mask keeps the owner, group and other bits and drops Qt's separate "user" bits (0x0700),
    // which describe the current user's access and would spoil the comparison.
    QCOMPARE(QFile::permissions(target) & (0x7000 | 0x0070 | 0x0007),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // The backup stands beside the file itself, not beside the link.
    QCOMPARE(entriesOf(m_dir->filePath("echt")),
             (QStringList{"adressen.tamru", "adressen.tamru.bak"}));
    QCOMPARE(readAll(target + ".bak"), HeaderLine);
}

namespace {

// A save in another process, stopped where its new version has reached a
// file-size limit: that moment, the copy is half written. The process waits
// there until it is killed, as a save would that the machine stalls.
class StalledSave final
{
public:
    // The child never returns from this constructor: it either waits in the signal handler or
    // leaves through _exit, so the rest of the test is not run twice. The parent blocks until the
    // child reports the stall or ends. If pipe or fork fails, stalled() stays false.
    StalledSave(const AddressGrid& grid, const QString& path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            s_ready = ready[1];
            // A write that starts at the limit raises SIGXFSZ. The handler does not return, so the
            // save gets no error to clean up after and keeps its copy and locks. It uses only
            // write and pause, which are allowed in a handler.
            std::signal(SIGXFSZ, [](int) {
                const char stalled = '1';
                (void)!::write(s_ready, &stalled, 1);
                // pause returns after any handled signal, so it is called again and again.
                for (;;)
                    ::pause();
            });
            const rlimit limit{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            saveReturningCode(grid, path);
            ::_exit(0);
        }
        ::close(ready[1]);
        char stalled = '0';
        // The parent has closed its own writing end. If the child exits without stalling, read
        // therefore returns 0 instead of waiting for ever, and m_stalled becomes false.
        m_stalled = ::read(ready[0], &stalled, 1) == 1 && stalled == '1';
        ::close(ready[0]);
    }
    ~StalledSave() { kill(); }
    StalledSave(const StalledSave&) = delete;
    StalledSave& operator=(const StalledSave&) = delete;

    bool stalled() const { return m_stalled; }
    // Waits for the process to be gone, so its locks are released when this returns. Resetting
    // m_pid makes a second call, such as the destructor's after an explicit kill(), do nothing.
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    // Static because a signal handler must be a plain function and its lambda can capture nothing.
    // It is set only in the child, so the parent's value stays -1.
    static inline int s_ready = -1;
    pid_t m_pid = -1;
    bool m_stalled = false;
};

// Everything in the folder except the file and its backup. The backup is left out because it may
// rightly be there after a save.
QStringList sideFilesOf(const QString& dir, const QString& name)
{
    QStringList side = entriesOf(dir);
    side.removeAll(name);
    side.removeAll(name + ".bak");
    return side;
}

} // namespace

void TestAddressFileSystem::killedSavesLeaveNothingBehind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("atStart"); // else at the next save
    QTest::newRow("next start") << "Ordalis.tamru" << true;
    QTest::newRow("next save") << "Ordalis.tamru" << false;
    // 255 bytes is the longest name common Linux file systems take, so a side file cannot be named
    // by adding a suffix to the whole name.
    QTest::newRow("longest name, next start") << QString(255, u'n') << true;
    QTest::newRow("longest name, next save") << QString(255, u'n') << false;
}

// A save killed part-way leaves its half-written copy; the next start or
// save removes it, but never the copy of a save still running.
void TestAddressFileSystem::killedSavesLeaveNothingBehind()
{
    QFETCH(QString, name);
    QFETCH(bool, atStart);
    const QString path = m_dir->filePath(name);
    const QByteArray before = HeaderLine + "1|Anna|||||\r\n";
    writeAll(path, before);
    const auto grid = largeGrid();

    // Killed by the file-size limit, as SIGXFSZ does by default.
    const int code = inChild([&] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return saveReturningCode(*grid, path);
    });
    // The signal ends the child inside the save, so no error code comes back; 255 is what inChild
    // is expected to give then.
    QCOMPARE(code, 255);
    const QStringList killed = sideFilesOf(m_dir->path(), name);
    QCOMPARE(killed.size(), 1);

    // Kept aside while the second save starts: it would clear it itself.
    QVERIFY(QDir(m_dir->path()).mkdir("beiseite"));
    QVERIFY(QFile::rename(m_dir->filePath(killed.first()), m_dir->filePath("beiseite/x")));
    StalledSave running(*grid, path);
    QVERIFY(running.stalled());
    QVERIFY(QFile::rename(m_dir->filePath("beiseite/x"), m_dir->filePath(killed.first())));
    // The helper folder has to go before the next listing, where it would count as a side file.
    QVERIFY(QDir(m_dir->path()).rmdir("beiseite"));
    QStringList both = sideFilesOf(m_dir->path(), name);
    QCOMPARE(both.size(), 2);
    both.removeAll(killed.first());
    // With the first save's copy taken out of the list of two, what remains belongs to the stalled
    // save.
    const QString runningCopy = both.value(0);

    // What the window does at start, or a save. While the other save runs
    // it holds the file, so a save is refused, yet clears what it can.
    const auto tidy = [&](int saveCode) {
        if (atStart)
            SideFiles::removeLeftovers(path);
        else
            QCOMPARE(saveReturningCode(*GridFixture::make({Header, {"1", "Bert"}}), path),
                     saveCode);
    };
    tidy(32);
    QCOMPARE(sideFilesOf(m_dir->path(), name), QStringList{runningCopy});
    // Exactly the 65536 bytes of the limit: the running save's copy was neither removed nor cut
    // short.
    QCOMPARE(QFileInfo(m_dir->filePath(runningCopy)).size(), qint64(64 * 1024));

    running.kill();
    tidy(0);
    QCOMPARE(sideFilesOf(m_dir->path(), name), QStringList{});
    // Tidying at start writes no addresses, so the old row stays. In the other rows the second
    // tidy was a successful save and "Bert" has replaced "Anna".
    QCOMPARE(readAll(path), atStart ? before : HeaderLine + "1|Bert|||||\r\n");
}

void TestAddressFileSystem::everyNameTheFolderTakesCanBeSaved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasBackup"); // the name with ".bak" still fits
    // With 255 bytes as the limit, 250 letters and ".bak" make 254 and fit, while 255 letters
    // would need 259. The umlaut name has 124 * 2 + 6 = 254 bytes and would need 258.
    QTest::newRow("250 letters") << QString(250, u'a') << true;
    QTest::newRow("255 letters") << QString(255, u'b') << false;
    // 254 bytes, each umlaut two: the side names must not split one.
    QTest::newRow("umlauts") << QString(124, u'\u00fc') + ".tamru" << false;
    // Brackets and an asterisk would act as a pattern if side files were looked up by a name
    // filter without escaping.
    QTest::newRow("wildcards") << "Adressen [alt] *.tamru" << true;
}

void TestAddressFileSystem::everyNameTheFolderTakesCanBeSaved()
{
    QFETCH(QString, name);
    QFETCH(bool, hasBackup);
    const QString path = m_dir->filePath(name);
    const auto first = GridFixture::make({Header, {"1", "Anna"}});
    const auto second = GridFixture::make({Header, {"1", "Bert"}});

    AddressFile::SaveStringGridToFile(*first, path);  // a new file
    // Only this second save has old content to back up. Where the backup's name would be too long,
    // the save must still succeed, just without one.
    AddressFile::SaveStringGridToFile(*second, path); // replacing it
    QCOMPARE(GridFixture::rows(*loaded(path)), GridFixture::rows(*second));
    QCOMPARE(entriesOf(m_dir->path()),
             (hasBackup ? QStringList{name, name + ".bak"} : QStringList{name}));

    // The recovery record of such a file has a name too.
    AddressGrid grid;
    const LoadResult load = AddressFile::LoadStringGridFromFile(grid, path);
    {
        // The inner block ends the record's life while its files stay in the folder, which stands
        // in for a crash. The version from the load ties the record to the content it was made on.
        RecoveryRecord record(path, load.version);
        grid.setJournal(&record);
        grid.setCells(1, 1, QStringLiteral("Carla"));
        record.flush();
        // The grid holds a plain pointer to the record, so it is detached before the record is
        // destroyed at the end of the block.
        grid.setJournal(nullptr);
        const auto found = AbandonedRecord::find(path);
        QCOMPARE(found.size(), size_t(0)); // still ours, still locked
        // Beside it, its copy of the content the change was made on.
        QCOMPARE(entriesOf(m_dir->path()).size(), hasBackup ? 4 : 3);
    }
    // Left behind as by a crash, the next start finds it.
    const auto found = AbandonedRecord::find(path);
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found[0].content().changes.size(), size_t(1));
    // The file has not changed since the load, so the copy kept with the record must equal it byte
    // for byte.
    QCOMPARE(readAll(found[0].ownCopy()), readAll(path));
}

QTEST_GUILESS_MAIN(TestAddressFileSystem)
#include "tst_addressfilesystem.moc"
