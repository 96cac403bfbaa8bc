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
