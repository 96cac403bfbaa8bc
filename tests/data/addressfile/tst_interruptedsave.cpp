// A save killed at any moment, as a power cut or a killed session would
// end it: the next start finds the complete old or the complete new
// content, and whatever the file lacks, the recovery record gives back.
// The saving process is real and really killed (SIGKILL), at chosen bytes
// of the file or of the copy that an in-place save writes first.

#include "AbandonedRecord.h"
#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "ChildProcess.h"
#include "FileHandle.h"
#include "InPlaceCopy.h"
#include "InterruptedSave.h"
#include "RecoveryLog.h"
#include "SideFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace AddressFileFixture;

namespace {

enum class Place
{
    SecondName,     // a file with a second hard link: written in place
    ReadOnlyFolder, // a writable file in a folder that takes no new files
    OneName,        // an ordinary file: replaced by a new one
};

enum class Outcome
{
    Passed = 0,
    NotKilled = 10,
    TornFile,
    FinishedSaveOffered,
    RecordLost,
    RecordRestoresOtherTable,
    CopyLeft,
    NoRecordOrBackupInStateFolder,
    SaveNotStopped,
    WrongMessage,
    SecondNameLost,
    NoSmallDisk = 77,
};

// Runs the saver on `file` with the kill shim, as the user this process
// is; true when the shim killed it.
bool killedSaving(const QString& file, const QByteArray& watched, const QByteArray& afterBytes,
                  bool afterRename)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("LD_PRELOAD", ORDALIS_KILL_SHIM, 1);
        ::setenv("ORDALIS_KILL_FILE", watched.constData(), 1);
        if (!afterBytes.isEmpty())
            ::setenv("ORDALIS_KILL_AFTER_BYTES", afterBytes.constData(), 1);
        if (afterRename)
            ::setenv("ORDALIS_KILL_AFTER_RENAME", "1", 1);
        // Under the sanitizers the shim is not their runtime, and comes first.
        const QByteArray asan = qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", asan.constData(), 1);
        const QByteArray path = QFile::encodeName(file);
        ::execl(ORDALIS_SAVER, ORDALIS_SAVER, path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct SaverRun
{
    bool killed = false;
    int exitCode = -1;
    QString error;
};

// Runs the saver on `file` with the shim and the settings given.
SaverRun runSaver(const QString& file, const QList<std::pair<QByteArray, QByteArray>>& settings)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe[1], 2);
        ::close(pipe[0]);
        ::setenv("LD_PRELOAD", ORDALIS_KILL_SHIM, 1);
        for (const auto& [name, value] : settings)
            ::setenv(name.constData(), value.constData(), 1);
        const QByteArray asan = qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", asan.constData(), 1);
        const QByteArray path = QFile::encodeName(file);
        ::execl(ORDALIS_SAVER, ORDALIS_SAVER, path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    QByteArray error;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, got);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    SaverRun run;
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.error = QString::fromUtf8(error);
    return run;
}

// Runs `work` in a child process on a file system of `bytes` mounted at
// `folder`, which only that child sees; NoSmallDisk where none can be
// mounted (not the super-user, and no user namespace either).
int onSmallDisk(const QString& folder, long long bytes, const std::function<int()>& work)
{
    return inChild([&] {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return int(Outcome::NoSmallDisk);
            const auto put = [](const char* path, const QByteArray& text) {
                QFile map(path);
                return map.open(QIODevice::WriteOnly) && map.write(text) == text.size();
            };
            if (!put("/proc/self/setgroups", "deny") ||
                !put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
                !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
                return int(Outcome::NoSmallDisk);
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return int(Outcome::NoSmallDisk);
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData()) != 0)
            return int(Outcome::NoSmallDisk);
        return work();
    });
}

QByteArray tableBytes(const AddressGrid& grid, const QString& scratch)
{
    AddressFile::SaveStringGridToFile(grid, scratch);
    const QByteArray bytes = readAll(scratch);
    QFile::remove(scratch);
    QFile::remove(scratch + QStringLiteral(".bak"));
    return bytes;
}

// What the next start does with what the kill left, as the user who saved.
Outcome nextStart(const QString& file, const QByteArray& oldBytes, const QByteArray& newBytes,
                  const QString& scratch, Place place)
{
    InPlaceCopy::finishInterrupted(file);
    const QByteArray now = readAll(file);
    if (now != oldBytes && now != newBytes)
        return Outcome::TornFile;
    AddressGrid grid;
    AddressFile::LoadStringGridFromFile(grid, file);
    std::vector<AbandonedRecord> records = AbandonedRecord::find(file);
    if (now == newBytes && !records.empty())
        return Outcome::FinishedSaveOffered;
    if (now == oldBytes) {
        if (records.size() != 1)
            return Outcome::RecordLost;
        RecoveryLog::replay(records.front().content().changes, grid);
        if (tableBytes(grid, scratch) != newBytes)
            return Outcome::RecordRestoresOtherTable;
        if (place == Place::ReadOnlyFolder &&
            !records.front().path().startsWith(SideFolder::stateFolder(false)))
            return Outcome::NoRecordOrBackupInStateFolder;
    }
    for (const QString& home : SideFolder::homes(file)) {
        for (const QString& entry : entriesOf(QFileInfo(home).absolutePath())) {
            if (entry.contains(QStringLiteral(".inplace-")))
                return Outcome::CopyLeft;
        }
    }
    if (place == Place::ReadOnlyFolder && now == newBytes &&
        !QFile::exists(SideFolder::stateFolder(false) + u'/' + SideFolder::standIn(file) +
                       QStringLiteral(".bak")))
        return Outcome::NoRecordOrBackupInStateFolder;
    return Outcome::Passed;
}

void giveToPlainUser(const QString& path)
{
    if (::geteuid() == 0)
        QVERIFY(::chown(QFile::encodeName(path).constData(), PlainUser, PlainGroup) == 0);
}

} // namespace

class TestInterruptedSave final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSave_data();
    void killedSave();
    void saveWithoutRoomStopsBeforeTheFile_data();
    void saveWithoutRoomStopsBeforeTheFile();
    void temporaryFileKeepsAccessList();
    void copyKeepsAccessList();
};

void TestInterruptedSave::killedSave_data()
{
    QTest::addColumn<Place>("place");
    // Empty: the address file itself is watched; else the start of the
    // side file's name.
    QTest::addColumn<QString>("sideFile");
    // Where the save dies: after this many bytes, or "rename".
    QTest::addColumn<QString>("at");

    for (const Place place : {Place::SecondName, Place::ReadOnlyFolder}) {
        const char* const name = place == Place::SecondName ? "second name" : "read-only folder";
        for (const char* bytes :
             {"0", "1", "4095", "4096", "5000", "12000", "20000", "half", "last", "all"}) {
            QTest::addRow("%s: file at %s", name, bytes) << place << QString() << QString(bytes);
        }
        // Before the copy is complete the file is untouched, and the record
        // keeps every change.
        for (const char* bytes : {"0", "100", "oldhalf", "copyhalf"}) {
            QTest::addRow("%s: copy at %s", name, bytes)
                << place << QStringLiteral(".inplace-") << QString(bytes);
        }
    }
    QTest::addRow("one name: after the rename, before the record goes")
        << Place::OneName << QString() << QStringLiteral("rename");
}

void TestInterruptedSave::killedSave()
{
    QFETCH(Place, place);
    QFETCH(QString, sideFile);
    QFETCH(QString, at);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QString folder = dir.filePath(QStringLiteral("Ordalis"));
    const QString state = dir.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(state));
    const QString file = folder + QStringLiteral("/Ordalis.tamru");

    const QByteArray oldBytes = InterruptedSave::oldContent(300);
    writeAll(file, oldBytes);
    // What the save writes, found without the saver.
    AddressGrid expected;
    AddressFile::LoadStringGridFromFile(expected, file);
    InterruptedSave::edit(expected);
    const QString scratch = state + QStringLiteral("/expected.tamru");
    const QByteArray newBytes = tableBytes(expected, scratch);
    QVERIFY(newBytes != oldBytes);

    if (place == Place::SecondName)
        QVERIFY(
            ::link(QFile::encodeName(file).constData(),
                   QFile::encodeName(folder + QStringLiteral("/Zweitname.tamru")).constData()) ==
            0);
    for (const QString& path : {folder, state, file})
        giveToPlainUser(path);
    if (place == Place::ReadOnlyFolder)
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    qputenv("XDG_STATE_HOME", state.toLocal8Bit());

    const qsizetype header = InPlaceCopy::Magic.size() + 7 * 8;
    QByteArray afterBytes = at.toLatin1();
    if (at == u"half")
        afterBytes = QByteArray::number(newBytes.size() / 2);
    else if (at == u"last")
        afterBytes = QByteArray::number(newBytes.size() - 1);
    else if (at == u"all")
        afterBytes = QByteArray::number(newBytes.size());
    else if (at == u"oldhalf")
        afterBytes = QByteArray::number(header + oldBytes.size() / 2);
    else if (at == u"copyhalf")
        afterBytes = QByteArray::number(header + oldBytes.size() + newBytes.size() / 2);
    else if (at == u"rename")
        afterBytes.clear();

    // The side files of a read-only folder's file live in the state folder.
    const QString home =
        place == Place::ReadOnlyFolder
            ? QString(state + QStringLiteral("/ordalis/.") + SideFolder::standIn(file))
            : QString(folder + QStringLiteral("/.Ordalis.tamru"));
    const QByteArray watched =
        sideFile.isEmpty() ? QFile::encodeName(file) : QFile::encodeName(home + sideFile) + '*';

    const int outcome = inChild([&] {
        if (!becomePlainUser())
            return 1;
        if (!killedSaving(file, watched, afterBytes, at == u"rename"))
            return int(Outcome::NotKilled);
        return int(
            nextStart(file, oldBytes, newBytes, state + QStringLiteral("/check.tamru"), place));
    });
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(outcome, int(Outcome::Passed));
}

void TestInterruptedSave::saveWithoutRoomStopsBeforeTheFile_data()
{
    // Free bytes on a small disk right before the save, in sizes of the
    // old file; 0 where a shim fails the writes instead.
    QTest::addColumn<double>("room");
    // The shim's failing side file, its error, and whether syncing fails.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("sync");
    // Where a kill would come: "" none, or a byte of the file.
    QTest::addColumn<QString>("killAt");
    // The saver's message; empty: the save goes through.
    QTest::addColumn<QString>("message");

    const QString full = QStringLiteral("Zu wenig Speicherplatz");
    // A file with a second name is written in place: first its previous
    // version (1×), then the copy of old and new content (2×), then the
    // file itself.
    for (const char* kill : {"", "half", "last"}) {
        QTest::addRow("small disk, room for the growth only%s%s", *kill ? ", kill at " : "", kill)
            << 0.5 << QString() << 0 << false << QString(kill) << full;
        QTest::addRow("small disk, room for the previous version, not the copy%s%s",
                      *kill ? ", kill at " : "", kill)
            << 1.5 << QString() << 0 << false << QString(kill) << full;
    }
    QTest::addRow("small disk, room for the copy's old content, not its new")
        << 2.5 << QString() << 0 << false << QString() << full;
    QTest::addRow("small disk, room for everything")
        << 4.0 << QString() << 0 << false << QString() << QString();

    QTest::addRow("copy: disk full") << 0.0 << ".inplace-" << ENOSPC << false << "" << full;
    QTest::addRow("copy: quota") << 0.0 << ".inplace-" << EDQUOT << false << "" << full;
    QTest::addRow("copy: I/O error, kill at last") << 0.0 << ".inplace-" << EIO << false << "last"
                                                   << "E/A-Fehler 5";
    QTest::addRow("copy: syncing fails") << 0.0 << ".inplace-" << EIO << true << ""
                                         << "E/A-Fehler 5";
    QTest::addRow("previous version: disk full") << 0.0 << ".tmp-" << ENOSPC << false << "" << full;
    QTest::addRow("previous version: quota, kill at half")
        << 0.0 << ".tmp-" << EDQUOT << false << "half" << full;
    QTest::addRow("record's note of the new content: disk full")
        << 0.0 << ".recovery-" << ENOSPC << false << "" << full;
    QTest::addRow("record's note of the new content: syncing fails, kill at last")
        << 0.0 << ".recovery-" << EIO << true << "last"
        << "E/A-Fehler 5";
}

// A save into the file itself with no room for what must come first stops
// before the file's first byte, with the disk's German message: the file
// and its second name keep the old content, a kill meant for the file's
// write never comes, and the record gives back every change.
void TestInterruptedSave::saveWithoutRoomStopsBeforeTheFile()
{
    QFETCH(double, room);
    QFETCH(QString, failing);
    QFETCH(int, error);
    QFETCH(bool, sync);
    QFETCH(QString, killAt);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Ordalis"));
    QVERIFY(QDir().mkpath(folder));
    const QString scratch = dir.filePath(QStringLiteral("expected.tamru"));
    const QByteArray oldBytes = InterruptedSave::oldContent(300);

    const auto work = [&]() -> int {
        const QString file = folder + QStringLiteral("/Ordalis.tamru");
        const QString second = folder + QStringLiteral("/Zweitname.tamru");
        writeAll(file, oldBytes);
        AddressGrid expected;
        AddressFile::LoadStringGridFromFile(expected, file);
        InterruptedSave::edit(expected);
        const QByteArray newBytes = tableBytes(expected, scratch);
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()) != 0)
            return int(Outcome::SecondNameLost);

        QList<std::pair<QByteArray, QByteArray>> settings;
        if (room > 0)
            settings.append({"ORDALIS_SAVER_LEAVE_FREE",
                             QByteArray::number(qint64(room * double(oldBytes.size())))});
        if (!failing.isEmpty()) {
            settings.append({"ORDALIS_SAVER_FAIL_FILE",
                             QFile::encodeName(folder + "/.Ordalis.tamru" + failing) + '*'});
            settings.append({"ORDALIS_FAIL_ERRNO", QByteArray::number(error)});
            if (sync)
                settings.append({"ORDALIS_FAIL_SYNC", QByteArray("1")});
        }
        if (!killAt.isEmpty()) {
            settings.append({"ORDALIS_KILL_FILE", QFile::encodeName(file)});
            settings.append({"ORDALIS_KILL_AFTER_BYTES",
                             QByteArray::number(killAt == u"half" ? newBytes.size() / 2
                                                                  : newBytes.size() - 1)});
        }
        const SaverRun run = runSaver(file, settings);
        QFile::remove(folder + QStringLiteral("/Fuellung"));
        if (run.killed || run.exitCode != (message.isEmpty() ? 0 : 3))
            return int(Outcome::SaveNotStopped);
        if (run.error != message)
            return int(Outcome::WrongMessage);
        const Outcome next = nextStart(file, oldBytes, newBytes, scratch, Place::SecondName);
        if (next != Outcome::Passed)
            return int(next);
        if (readAll(file) != (message.isEmpty() ? newBytes : oldBytes))
            return int(Outcome::TornFile);
        struct stat one
        {
        }, other{};
        if (::stat(QFile::encodeName(file).constData(), &one) != 0 ||
            ::stat(QFile::encodeName(second).constData(), &other) != 0 ||
            one.st_ino != other.st_ino)
            return int(Outcome::SecondNameLost);
        return int(Outcome::Passed);
    };
    const int outcome = room > 0 ? onSmallDisk(folder, 64 * 4096, work) : inChild(work);
    if (outcome == int(Outcome::NoSmallDisk))
        QSKIP("no small file system: needs the super-user or a user namespace to mount one");
    QCOMPARE(outcome, int(Outcome::Passed));
}

namespace {

// An access list for a 0644 file that shuts the plain user out: owner
// rw, the plain user nothing, group and others r.
QByteArray accessListShuttingOutPlainUser()
{
    QByteArray acl;
    const auto put16 = [&](unsigned v) {
        acl.append(char(v & 0xFF));
        acl.append(char(v >> 8));
    };
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            acl.append(char(v >> (8 * i)));
    };
    put32(2); // version
    const struct
    {
        unsigned tag, perm;
        std::uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFF},
                   {0x02, 0, PlainUser},
                   {0x04, 4, 0xFFFFFFFF},
                   {0x10, 4, 0xFFFFFFFF},
                   {0x20, 4, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        put16(e.tag);
        put16(e.perm);
        put32(e.id);
    }
    return acl;
}

// Whether the plain user can open `path` for reading.
bool plainUserReads(const QString& path)
{
    return inChild([&] {
               if (!becomePlainUser())
                   return 2;
               const FileHandle fd(::open(QFile::encodeName(path).constData(), O_RDONLY));
               return fd ? 0 : 1;
           }) == 0;
}

struct SharedFolder
{
    QTemporaryDir dir;
    QString folder;
    QString file;

    // False when this machine cannot run the case: not the super-user
    // (only it can give the file the list and become the plain user too),
    // or a file system without access lists.
    bool prepare()
    {
        if (::geteuid() != 0 || !dir.isValid())
            return false;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        folder = dir.path();
        file = folder + QStringLiteral("/Ordalis.tamru");
        writeAll(file, InterruptedSave::oldContent(300));
        const QByteArray acl = accessListShuttingOutPlainUser();
        return ::setxattr(QFile::encodeName(file).constData(), "system.posix_acl_access",
                          acl.constData(), size_t(acl.size()), 0) == 0 &&
               !plainUserReads(file);
    }
};

} // namespace

void TestInterruptedSave::temporaryFileKeepsAccessList()
{
    SharedFolder shared;
    if (!shared.prepare())
        QSKIP("needs the super-user and a file system with access lists");
    for (const char* bytes : {"0", "5000"}) {
        // Killed while the new version is written: the new version, left
        // as it was at that moment, is no more readable than the file.
        const QByteArray watched =
            QFile::encodeName(shared.folder + QStringLiteral("/.Ordalis.tamru.tmp-")) + '*';
        QVERIFY(killedSaving(shared.file, watched, bytes, false));
        const QStringList left =
            QDir(shared.folder)
                .entryList({QStringLiteral(".Ordalis.tamru.tmp-*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        QVERIFY2(!plainUserReads(shared.folder + u'/' + left.front()), bytes);
        QVERIFY(QFile::remove(shared.folder + u'/' + left.front()));
    }
}

void TestInterruptedSave::copyKeepsAccessList()
{
    SharedFolder shared;
    if (!shared.prepare())
        QSKIP("needs the super-user and a file system with access lists");
    const std::unique_ptr<AddressGrid> grid = loaded(shared.file);
    const QString copy =
        AddressFile::SaveCopy(*grid, shared.file, QDateTime(QDate(2026, 12, 14), QTime(10, 15)));
    QVERIFY(!plainUserReads(copy));
    QCOMPARE(readAll(copy), readAll(shared.file));
}

QTEST_GUILESS_MAIN(TestInterruptedSave)
#include "tst_interruptedsave.moc"
