/*
 * Checks that saving keeps a file's owner, group, mode, attributes and hard links, and that files
 * which must not be written are refused unchanged. Most saves go through save(), which forks a
 * child and may switch it to a plain user, so the test process keeps the rights it needs for setup
 * and cleanup. init() makes a fresh folder and a one-row grid; cleanup() undoes flags and modes
 * that would stop the folder from being removed. Tests that need the super-user, or support from
 * the file system, skip themselves.
 */
#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "ChildProcess.h"
#include "FileError.h"
#include "GridFixture.h"
#include "SideFolder.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

// Who may read and write the address file survives a save: owner, group,
// permission bits, extended attributes and access lists, and every name of
// the file. A file the user may not write is refused, one in a folder the
// user may not write is written in place, and only regular files are read
// or written, without ever waiting or reading without end.

using namespace AddressFileFixture;

namespace {

// The file as each test writes it and as saving m_bert must leave it. They differ in one name, so
// one comparison tells whether a save took place.
const QByteArray Before = HeaderLine + "1|Anna|||||\r\n";
const QByteArray After = HeaderLine + "1|Bert|||||\r\n";

// The path as bytes for system calls. The result is often a temporary, so its constData() holds
// only until the end of the full expression that uses it.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Follows symbolic links. If the call fails the structure stays all zero, which a comparison of
// two results would not notice by itself.
struct stat statOf(const QString& path)
{
    struct stat info
    {};
    ::stat(native(path).constData(), &info);
    return info;
}

QByteArray attribute(const QString& path, const char* name)
{
    char value[256];
    const ssize_t size = ::getxattr(native(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray("<none>") : QByteArray(value, size);
}

// An access list that also lets the plain user read the file: owner rw,
// that user r, group r, mask r, others nothing.
QByteArray readableForPlainUser()
{
    // The binary form the kernel takes: a 4-byte version, then entries of 2 + 2 + 4 bytes for tag,
    // permissions and id. Five entries make 4 + 5 * 8 = 44 bytes. They stand in the order given
    // above, which is also the ascending order of tags the kernel insists on.
    QByteArray acl;
    const auto add32 = [&](quint32 v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&perm), 2);
        add32(id);
    };
    add32(2);
    // An id of -1 fills the field in entries that name no particular user; only the next entry
    // carries a real one.
    entry(0x01, 6, quint32(-1));
    entry(0x02, 4, PlainUser);
    entry(0x04, 4, quint32(-1));
    entry(0x10, 4, quint32(-1));
    entry(0x20, 0, quint32(-1));
    return acl;
}

// Which user the child saves as. SuperUser means no switch at all: the child keeps the user the
// tests were started with.
enum class Saver
{
    SuperUser,
    PlainUser
};

} // namespace

class TestFileAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void saveKeepsWhoMayUseTheFile_data();
    void saveKeepsWhoMayUseTheFile();
    void fileTheUserMayNotWriteIsRefused_data();
    void fileTheUserMayNotWriteIsRefused();
    void fileInAFolderTheUserMayNotWriteIsWrittenInPlace_data();
    void fileInAFolderTheUserMayNotWriteIsWrittenInPlace();
    void failedWriteInPlacePutsTheOldBytesBack();
    void onlyRegularFilesAreReadOrWritten_data();
    void onlyRegularFilesAreReadOrWritten();

private:
    int save(Saver saver, const QString& path);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // The grid most saves write. A forked child works on its own copy, so the tests need not
    // restore it.
    std::unique_ptr<AddressGrid> m_bert;
};

void TestFileAccess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
    m_bert = GridFixture::make({Header, {"1", "Bert"}});
}

// Runs after every row, also a failed or skipped one. O_NONBLOCK matters because m_path may be a
// named pipe, on which a plain open would wait for a writer.
void TestFileAccess::cleanup()
{
    // An immutable file would keep its folder from being removed.
    const int fd = ::open(native(m_path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
            // Clears just this bit in the flags that were read, so any others the file system has
            // set are written back as they were.
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    ::chmod(native(m_dir->path()).constData(), 0700);
}

// Returns 0 or the error code of the save. 254 means the switch to the plain user failed, so that
// a save made with too many rights cannot pass as a result.
int TestFileAccess::save(Saver saver, const QString& path)
{
    return inChild([&] {
        if (saver == Saver::PlainUser && !becomePlainUser())
            return 254;
        return saveReturningCode(*m_bert, path);
    });
}

void TestFileAccess::saveKeepsWhoMayUseTheFile_data()
{
    QTest::addColumn<Saver>("saver");
    QTest::addColumn<uid_t>("owner");
    QTest::addColumn<gid_t>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("xattr");
    QTest::addColumn<bool>("secondName");

    QTest::newRow("the super-user saves a user's private file")
        << Saver::SuperUser << PlainUser << PlainGroup << 0600 << QByteArray() << false;
    // A plain user cannot give a new file to a group he is not in. Keeping group 0 here therefore
    // takes more than writing a new file and renaming it over the old one.
    QTest::newRow("a user saves a file shared with a group the user is not in")
        << Saver::PlainUser << PlainUser << gid_t(0) << 0640 << QByteArray() << false;
    QTest::newRow("an extended attribute") << Saver::SuperUser << PlainUser << PlainGroup << 0644
                                           << QByteArray("user.ordalis") << false;
    // The list's owner, mask and other entries amount to rw-, r-- and ---, the same as mode 0640,
    // so setting it after chmod leaves the mode bits alone.
    QTest::newRow("an access list") << Saver::SuperUser << uid_t(0) << gid_t(0) << 0640
                                    << QByteArray("system.posix_acl_access") << false;
    QTest::newRow("a second name")
        << Saver::PlainUser << PlainUser << PlainGroup << 0644 << QByteArray() << true;
}

void TestFileAccess::saveKeepsWhoMayUseTheFile()
{
    QFETCH(Saver, saver);
    QFETCH(uid_t, owner);
    QFETCH(gid_t, group);
    QFETCH(int, mode);
    QFETCH(QByteArray, xattr);
    QFETCH(bool, secondName);
    if (::geteuid() != 0)
        QSKIP("giving files to other users needs the super-user");

    const QByteArray dir = native(m_dir->path());
    // The temporary folder is private to its creator. Without this the plain user's child could
    // neither reach the file nor create side files beside it.
    QCOMPARE(::chown(dir.constData(), PlainUser, PlainGroup), 0);
    writeAll(m_path, Before);
    const QByteArray path = native(m_path);
    QCOMPARE(::chown(path.constData(), owner, group), 0);
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
    if (!xattr.isEmpty()) {
        const QByteArray value = xattr.startsWith("system.") ? readableForPlainUser() : "Wert";
        if (::setxattr(path.constData(), xattr.constData(), value.constData(), size_t(value.size()),
                       0) != 0)
            QSKIP("this file system keeps no such attribute");
    }
    // Read back rather than taken from the value set, so the comparison after the save is between
    // two results of the same call.
    const QByteArray attributeBefore = xattr.isEmpty() ? QByteArray() : attribute(m_path, xattr);
    const QString other = m_dir->filePath("Zweitname.tamru");
    if (secondName)
        QCOMPARE(::link(path.constData(), native(other).constData()), 0);
    const struct stat before = statOf(m_path);

    QCOMPARE(save(saver, m_path), 0);

    const struct stat after = statOf(m_path);
    QCOMPARE(readAll(m_path), After);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // 07777 keeps the permission, set-id and sticky bits and leaves out the file type.
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    if (!xattr.isEmpty())
        QCOMPARE(attribute(m_path, xattr), attributeBefore);
    if (secondName) {
        QCOMPARE(readAll(other), After);
        // The same inode and a link count of 2 show that the bytes were written into the existing
        // file. A rename over m_path would have left the second name with the old content.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
    }
    // The backup holds the old bytes and is no easier to read than the
    // file was: the same owner, group and mode, or the owner's alone.
    const QString backup = m_path + ".bak";
    QCOMPARE(readAll(backup), Before);
    const struct stat kept = statOf(backup);
    // For a file of mode 0640 and group 0, a backup with the same group and mode passes, and so
    // does one of mode 0600 in another group. Mode 0640 in another group fails, because it would
    // let new people read the old addresses.
    const bool alike = kept.st_uid == before.st_uid && kept.st_gid == before.st_gid &&
                       (kept.st_mode & 07777) == (before.st_mode & 07777);
    QVERIFY2(alike || (kept.st_uid == before.st_uid && (kept.st_mode & 077) == 0),
             qPrintable(QString::number(kept.st_mode, 8)));
    // The file and its backup, plus the second name where there is one; a leftover temporary copy
    // would raise the count.
    QCOMPARE(entriesOf(m_dir->path()).size(), secondName ? 3 : 2);
}

void TestFileAccess::fileTheUserMayNotWriteIsRefused_data()
{
    QTest::addColumn<bool>("immutable");
    QTest::newRow("no write permission") << false;
    QTest::newRow("the immutable attribute") << true;
}

void TestFileAccess::fileTheUserMayNotWriteIsRefused()
{
    QFETCH(bool, immutable);
    writeAll(m_path, Before);
    const QByteArray path = native(m_path);
    if (immutable) {
        const int fd = ::open(path.constData(), O_RDONLY);
        int flags = 0;
        // The comma expression adds the bit and writes the flags back only if reading them worked.
        // A failed open gives -1, both calls fail on it, and the test is skipped.
        const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        ::close(fd);
        if (!set)
            QSKIP("no right or no file system support to make a file immutable");
    } else {
        QCOMPARE(::chmod(path.constData(), 0444), 0);
    }
    // The folder may be written: replacing the file would be possible.
    QCOMPARE(::chmod(native(m_dir->path()).constData(), 0777), 0);

    // The super-user passes over permission bits, so mode 0444 has to be tried as a plain user.
    // The immutable attribute binds the super-user too, and only he can normally set it.
    QCOMPARE(save(immutable ? Saver::SuperUser : Saver::PlainUser, m_path),
             int(FileError::AccessDenied));
    QCOMPARE(readAll(m_path), Before);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});
}

void TestFileAccess::fileInAFolderTheUserMayNotWriteIsWrittenInPlace_data()
{
    QTest::addColumn<bool>("stateFolder");
    QTest::newRow("side files in the state folder") << true;
    // No place for the synced copy: writing in place without it could leave
    // a torn file after a kill.
    QTest::newRow("no place for side files at all") << false;
}

void TestFileAccess::fileInAFolderTheUserMayNotWriteIsWrittenInPlace()
{
    QFETCH(bool, stateFolder);
    writeAll(m_path, Before);
    QTemporaryDir state;
    QVERIFY(state.isValid());
    // As super-user the test must hand over the file and the state folder, or the child could
    // write neither. An ordinary user already owns both.
    if (::geteuid() == 0) {
        QCOMPARE(::chown(native(m_path).constData(), PlainUser, PlainGroup), 0);
        QCOMPARE(::chown(native(state.path()).constData(), PlainUser, PlainGroup), 0);
    }
    // Nobody but the super-user can now create or rename entries here, while the file itself stays
    // writable for its owner.
    QCOMPARE(::chmod(native(m_dir->path()).constData(), 0555), 0);
    // The plain user's home, where the state folder would be by default,
    // is no folder of its own.
    qputenv("XDG_STATE_HOME", stateFolder ? QFile::encodeName(state.path()) : "/nonexistent");
    const int code = save(Saver::PlainUser, m_path);
    // Reset before the first check, since a failing QCOMPARE would return and leave the setting
    // for later tests. The child has inherited it through the fork.
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(code, stateFolder ? 0 : int(FileError::AccessDenied));
    // Without a place for the copy the save is refused and the old row stays, although the file
    // itself could have been written.
    QCOMPARE(readAll(m_path), stateFolder ? After : Before);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});
    if (stateFolder)
        QCOMPARE(readAll(state.filePath("ordalis/" + SideFolder::standIn(m_path) + ".bak")),
                 Before);
}

void TestFileAccess::failedWriteInPlacePutsTheOldBytesBack()
{
    // A second name makes the save write into the file itself.
    writeAll(m_path, Before);
    QCOMPARE(
        ::link(native(m_path).constData(), native(m_dir->filePath("Zweitname.tamru")).constData()),
        0);
    // Larger than the file-size limit, so the write stops after new bytes have already covered old
    // ones; the save then has to restore the content itself.
    auto large = largeGrid();

    const int code = saveUnderFileSizeLimit(*large, m_path);
    QCOMPARE(code, int(FileError::DiskFull));
    QCOMPARE(readAll(m_path), Before);
    // Both names lead to the same inode, so this also shows that the restore did not split them
    // into two files.
    QCOMPARE(readAll(m_dir->filePath("Zweitname.tamru")), Before);
}

void TestFileAccess::onlyRegularFilesAreReadOrWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe nobody writes to") << "fifo";
    QTest::newRow("a link to an endless device") << "zero";
    QTest::newRow("a socket") << "socket";
}

void TestFileAccess::onlyRegularFilesAreReadOrWritten()
{
    QFETCH(QString, kind);
    const QByteArray path = native(m_path);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", m_path));
    } else {
        // Binding creates the socket's entry in the folder, and closing the descriptor leaves it
        // there, so the tests meet a socket nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than the array, which leaves at least one of the zero bytes
        // from the initialisation as its end.
        if (size_t(path.size()) >= sizeof address.sun_path)
            QSKIP("the temporary folder's path is too long for a socket");
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    // A child that hung or ran out of memory would not exit with a code.
    const auto codeOf = [](const std::function<void()>& work) {
        return inChild(
            [&] {
        // AddressSanitizer has reserved far more address space than
        // that already; there, the alarm alone catches endless work.
#ifndef __SANITIZE_ADDRESS__
                const rlimit memory{1ull << 30, 1ull << 30};
                ::setrlimit(RLIMIT_AS, &memory);
#endif
                try {
                    work();
                    return 0;
                } catch (const FileError& error) {
                    return error.code();
                }
            },
            20);
    };
    // Loading and saving must both refuse by the kind of file alone. Opening the pipe in the usual
    // way would wait for a partner, and the device never reports an end.
    QCOMPARE(codeOf([&] {
                 AddressGrid grid;
                 AddressFile::LoadStringGridFromFile(grid, m_path);
             }),
             int(FileError::InvalidFileName));
    QCOMPARE(codeOf([&] { AddressFile::SaveStringGridToFile(*m_bert, m_path); }),
             int(FileError::InvalidFileName));
    // The pipe, link or socket is still the only entry: the refused save neither replaced it nor
    // left a side file.
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});
}

QTEST_GUILESS_MAIN(TestFileAccess)
#include "tst_fileaccess.moc"
