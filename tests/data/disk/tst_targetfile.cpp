/*
 * Calls TargetFile::replace() on targets prepared row by row and compares the file system before
 * and after. In the first table the write succeeds: the content changes, while owner, mode, access
 * list, extended attribute and link stay. In the second it must throw a UserError whose text
 * contains the row's reason, with the folder's entries unchanged. Those calls run in a child
 * process as the plain user, because file permissions do not bind the super-user, and the text
 * comes back through a pipe. Rows that give files to other users are skipped without the
 * super-user.
 */
#include "AddressFileFixture.h"
#include "TargetFile.h"
#include "UserError.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// A file written for other programs, as an export: an existing one keeps
// who may read it and stays where a link points to it; what is no file of
// its own, or not the user's to write, is refused with its reason and left
// as it was, a pipe never opened.

using namespace AddressFileFixture;

namespace {

// Both have the same length, so a comparison of sizes would not tell them apart; the tests compare
// the content.
const QByteArray Old = "BEGIN:VCARD\r\nFN:Alt\r\nEND:VCARD\r\n";
const QByteArray New = "BEGIN:VCARD\r\nFN:Neu\r\nEND:VCARD\r\n";

// How the path handed to replace() leads to the file that must receive the bytes.
enum class Way
{
    Direct,
    Link,
    RelativeLinkElsewhere,
};

// What stands at or on the way to the path. A new value needs both a row and a case in
// refusedWithItsReason().
enum class Target
{
    Fifo,
    Device,
    LinkToDevice,
    ReadOnly,
    SecondName,
    MissingFolder,
    LinkIntoMissingFolder,
    Folder,
    FileOnTheWay,
    AnotherUsersFile,
    LinkLoop,
};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Follows links, so it describes the file behind them. If stat() fails, the fields stay zero.
struct stat statOf(const QString& path)
{
    struct stat info
    {};
    ::stat(native(path).constData(), &info);
    return info;
}

// getfacl's text of the file's access list; empty without the tool.
QString aclOf(const QString& path)
{
    // The option -c leaves out the header with name and owner, so the text holds just the entries
    // to compare before and after the write.
    QProcess getfacl;
    getfacl.start(u"getfacl"_qs, {u"-c"_qs, u"-p"_qs, path});
    if (!getfacl.waitForFinished() || getfacl.exitCode() != 0)
        return {};
    return QString::fromUtf8(getfacl.readAllStandardOutput());
}

bool setAcl(const QString& path, const QString& entries)
{
    // Adds to the list that follows from the mode instead of replacing it. A tool that cannot be
    // started gives a negative result and so counts as failure too.
    return QProcess::execute(u"setfacl"_qs, {u"-m"_qs, entries, path}) == 0;
}

// A missing attribute gives a marker that an empty value could not be confused with. A value
// longer than the buffer makes getxattr() fail and gives the marker as well.
QByteArray attribute(const QString& path, const char* name)
{
    char value[256];
    const ssize_t size = ::getxattr(native(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray("<none>") : QByteArray(value, size);
}

// Whether the plain user may open the file for reading.
bool plainUserReads(const QString& path)
{
    // The user is changed in a child, so the test process stays the super-user. If the change
    // fails, 254 is not 1 and counts as not readable.
    return inChild([&] {
               if (!becomePlainUser())
                   return 254;
               const int fd = ::open(native(path).constData(), O_RDONLY);
               return fd >= 0 ? 1 : 0;
           }) == 1;
}

// A reader waiting at a pipe, as a program reading an export as it comes
// would: it tells whether it got exactly `expected`, and nothing else.
class PipeReader final
{
public:
    // The parent returns at once while the child goes on to wait at the pipe, which must therefore
    // exist already.
    PipeReader(const QString& path, const QByteArray& expected)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::alarm(20);
            // Blocks until somebody opens the pipe for writing. The alarm ends a child that waits
            // in vain, and result() then gives 255.
            const int fd = ::open(native(path).constData(), O_RDONLY);
            QByteArray got;
            char buffer[4096];
            ssize_t size;
            // read() gives 0 once the last writer has closed. A writer that opened the pipe
            // earlier and sent nothing would thus end the loop with nothing read, and one that
            // sent other bytes would spoil the comparison.
            while (fd >= 0 && (size = ::read(fd, buffer, sizeof buffer)) > 0)
                got.append(buffer, int(size));
            ::_exit(got == expected ? 0 : 1);
        }
    }
    ~PipeReader()
    {
        // Reached with a live child when a check failed before result() was called. waitpid() then
        // collects it, so no zombie stays behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would kill and wait for the same process a second time.
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // 0 when it got exactly what was expected.
    int result()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // The id may be given to another process once waited for, so the destructor must not
        // signal it. For the same reason result() can be called just once.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }

private:
    // Stays -1 if fork() fails, and the destructor then does nothing.
    pid_t m_pid = -1;
};

} // namespace

Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Target)

class TestTargetFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void existingTargetKeepsWhoMayRead_data();
    void existingTargetKeepsWhoMayRead();
    void refusedWithItsReason_data();
    void refusedWithItsReason();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTargetFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The plain user may enter, as a home folder others may look into.
    QCOMPARE(::chmod(native(m_dir->path()).constData(), 0755), 0);
}

void TestTargetFile::cleanup()
{
    m_dir.reset();
}

void TestTargetFile::existingTargetKeepsWhoMayRead_data()
{
    // An empty acl or xattr means that none is set. The column othersRead tells whether the plain
    // user can read the file after the write, which can be tried by the super-user alone.
    QTest::addColumn<uid_t>("owner");
    QTest::addColumn<gid_t>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("acl");
    QTest::addColumn<QByteArray>("xattr");
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("othersRead");

    const uid_t me = ::geteuid();
    const gid_t mine = ::getegid();
    QTest::newRow("a private file")
        << me << mine << 0600 << QString() << QByteArray() << Way::Direct << false;
    QTest::newRow("a file everybody may read")
        << me << mine << 0644 << QString() << QByteArray() << Way::Direct << true;
    // By mode and group alone the plain user could read this file. The entry for the named user is
    // looked at before the group and denies it, so losing the list in the write would open the
    // file.
    QTest::newRow("0640 in the plain user's group, an access list shutting that user out")
        << me << PlainGroup << 0640 << u"u:nobody:---"_qs << QByteArray() << Way::Direct << false;
    // With mode 0600 the plain user can read it just as its owner: a new file left to the
    // super-user would lock that user out.
    QTest::newRow("another user's private file")
        << PlainUser << PlainGroup << 0600 << QString() << QByteArray() << Way::Direct << true;
    QTest::newRow("an extended attribute")
        << me << mine << 0600 << QString() << QByteArray("user.ordalis") << Way::Direct << false;
    QTest::newRow("through a symbolic link")
        << me << mine << 0600 << QString() << QByteArray() << Way::Link << false;
    QTest::newRow("through a relative link into another folder")
        << me << mine << 0600 << QString() << QByteArray() << Way::RelativeLinkElsewhere << false;
}

void TestTargetFile::existingTargetKeepsWhoMayRead()
{
    QFETCH(uid_t, owner);
    QFETCH(gid_t, group);
    QFETCH(int, mode);
    QFETCH(QString, acl);
    QFETCH(QByteArray, xattr);
    QFETCH(Way, way);
    QFETCH(bool, othersRead);
    const bool superUser = ::geteuid() == 0;
    // The group counts too: the row with the access list has the test's own user but another
    // group.
    if (!superUser && (owner != ::geteuid() || group != ::getegid()))
        QSKIP("giving files to other users needs the super-user");
    if (!acl.isEmpty() && QStandardPaths::findExecutable(u"setfacl"_qs).isEmpty())
        QSKIP("setfacl is missing (package acl)");

    QVERIFY(QDir().mkdir(m_dir->filePath("daten")));
    const QString target = m_dir->filePath(way == Way::Direct ? "k.vcf" : "daten/k.vcf");
    writeAll(target, Old);
    // The order matters: chown() can clear mode bits, and a chmod() after setfacl would change the
    // mask of the access list.
    QCOMPARE(::chown(native(target).constData(), owner, group), 0);
    QCOMPARE(::chmod(native(target).constData(), mode_t(mode)), 0);
    if (!acl.isEmpty())
        QVERIFY(setAcl(target, acl));
    if (!xattr.isEmpty() &&
        ::setxattr(native(target).constData(), xattr.constData(), "Wert", 4, 0) != 0)
        QSKIP("this file system keeps no such attribute");
    // From here on, target is where the bytes must arrive and written is the path given to
    // replace().
    QString written = target;
    QByteArray link;
    if (way != Way::Direct) {
        QVERIFY(QDir().mkdir(m_dir->filePath("links")));
        written = m_dir->filePath("links/k.vcf");
        // A relative link counts from its own folder: links/../daten/k.vcf is daten/k.vcf. Taken
        // from the working directory, it would lead elsewhere.
        link = way == Way::Link ? native(target) : QByteArray("../daten/k.vcf");
        QCOMPARE(::symlink(link.constData(), native(written).constData()), 0);
    }
    // Taken after all preparation and right before the write, so the differences found later are
    // replace()'s own.
    const struct stat before = statOf(target);
    const QString aclBefore = aclOf(target);
    const QStringList entries = entriesOf(m_dir->filePath("daten"));

    TargetFile::replace(written, New.constData(), New.size());

    QCOMPARE(readAll(target), New);
    const struct stat after = statOf(target);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(aclOf(target), aclBefore);
    // Without getfacl both texts are empty and equal, which would prove nothing, so the entry
    // itself must be there. The tool writes the short "u:" out as "user:".
    if (!acl.isEmpty())
        QVERIFY2(aclBefore.contains(u"user:nobody:---"_qs), qPrintable(aclBefore));
    if (!xattr.isEmpty())
        QCOMPARE(attribute(target, xattr.constData()), QByteArray("Wert"));
    if (way != Way::Direct) {
        char pointsTo[4096];
        const ssize_t size = ::readlink(native(written).constData(), pointsTo, sizeof pointsTo);
        // readlink() adds no terminating zero and gives -1 on failure. QByteArray would take a
        // negative length as a request to search for that zero, hence the 0.
        QCOMPARE(QByteArray(pointsTo, int(std::max<ssize_t>(size, 0))), link);
    }
    // A temporary file left beside the target would show here.
    QCOMPARE(entriesOf(m_dir->filePath("daten")), entries);
    if (superUser)
        QCOMPARE(plainUserReads(target), othersRead);
}

void TestTargetFile::refusedWithItsReason_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("reason");

    // Each reason is a part of the message, chosen to show what was recognised.
    QTest::newRow("a pipe with a waiting reader") << Target::Fifo << u"ist eine Pipe (FIFO)"_qs;
    QTest::newRow("a device") << Target::Device << u"„/dev/null“ ist ein Gerät"_qs;
    // The message has to name the device itself, not the link that was given.
    QTest::newRow("a link to a device") << Target::LinkToDevice << u"„/dev/null“ ist ein Gerät"_qs;
    QTest::newRow("a read-only file") << Target::ReadOnly << u"ist schreibgeschützt"_qs;
    QTest::newRow("a file with a second name")
        << Target::SecondName << u"hat einen zweiten Namen (harter Link)"_qs;
    // The closing quote right after the folder's name makes sure that the folder is reported, not
    // the file in it.
    QTest::newRow("a missing folder") << Target::MissingFolder << u"ziel/fehlt“ fehlt."_qs;
    QTest::newRow("a link into a missing folder")
        << Target::LinkIntoMissingFolder << u"ziel/anderswo“ fehlt."_qs;
    QTest::newRow("a folder") << Target::Folder << u"ist ein Ordner."_qs;
    QTest::newRow("a file where a folder should be")
        << Target::FileOnTheWay << u"datei“ ist kein Ordner."_qs;
    // The user may write both file and folder, but cannot give a new file to the old owner, so
    // replacing it would change whose it is.
    QTest::newRow("another user's file the user may write")
        << Target::AnotherUsersFile << u"bleibt unverändert: Ordalis kann"_qs;
    QTest::newRow("a loop of links") << Target::LinkLoop << u"Ungültiger Dateiname"_qs;
}

void TestTargetFile::refusedWithItsReason()
{
    QFETCH(Target, target);
    QFETCH(QString, reason);
    const bool superUser = ::geteuid() == 0;
    if (target == Target::AnotherUsersFile && !superUser)
        QSKIP("giving files to other users needs the super-user");

    // The plain user's own folder (the super-user would write anything).
    const QString folder = m_dir->filePath("ziel");
    QVERIFY(QDir().mkdir(folder));
    // The child below becomes PlainUser, so the files are given to that user. In an ordinary run
    // these are the test's own ids, and chown() to them is permitted.
    const uid_t user = superUser ? PlainUser : ::geteuid();
    const gid_t group = superUser ? PlainGroup : ::getegid();
    QCOMPARE(::chown(native(folder).constData(), user, group), 0);
    QString path = folder + "/k.vcf";
    const auto make = [&](const QString& file, int mode, uid_t owner, gid_t ownerGroup) {
        writeAll(file, Old);
        QCOMPARE(::chown(native(file).constData(), owner, ownerGroup), 0);
        QCOMPARE(::chmod(native(file).constData(), mode_t(mode)), 0);
    };
    const auto link = [&](const QByteArray& to, const QString& at) {
        QCOMPARE(::symlink(to.constData(), native(at).constData()), 0);
    };
    switch (target) {
    case Target::Fifo:
        // The pipe is handed to the user below, so permissions would not stop a write; the refusal
        // has to come from its kind.
        QCOMPARE(::mkfifo(native(path).constData(), 0666), 0);
        QCOMPARE(::chown(native(path).constData(), user, group), 0);
        break;
    case Target::Device:
        path = "/dev/null";
        break;
    case Target::LinkToDevice:
        link("/dev/null", path);
        break;
    case Target::ReadOnly:
        // The user owns the folder and could put a new file over this one by renaming. The refusal
        // therefore has to come from the file's own mode.
        make(path, 0444, user, group);
        break;
    case Target::SecondName:
        make(path, 0644, user, group);
        // Replacing the file by renaming would separate the two names and leave the old content
        // under the second.
        QCOMPARE(::link(native(path).constData(), native(folder + "/zweit.vcf").constData()), 0);
        break;
    case Target::MissingFolder:
        path = folder + "/fehlt/k.vcf";
        break;
    case Target::LinkIntoMissingFolder:
        // The link dangles: it counts from its own folder and leads to ziel/anderswo, which is
        // never created.
        link("anderswo/k.vcf", path);
        break;
    case Target::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case Target::FileOnTheWay:
        make(folder + "/datei", 0644, user, group);
        path = folder + "/datei/k.vcf";
        break;
    case Target::AnotherUsersFile:
        // The super-user's, in the plain user's group and writable by it.
        make(path, 0664, 0, PlainGroup);
        break;
    case Target::LinkLoop:
        // k.vcf leads to b.vcf and that back to k.vcf, so resolving the path never reaches a file.
        link("b.vcf", path);
        link("k.vcf", folder + "/b.vcf");
        break;
    }
    // Has to wait before replace() runs: an opening of the pipe for writing would wake it and
    // spoil its result.
    std::unique_ptr<PipeReader> reader;
    if (target == Target::Fifo)
        reader = std::make_unique<PipeReader>(path, "Markierung");
    const QStringList entries = entriesOf(folder);

    // In a process of its own: a write into a pipe without a reader would
    // wait for ever.
    int texts[2];
    // Created before the child, so that both processes share it.
    QCOMPARE(::pipe(texts), 0);
    // The child's result: 0 when the write went through, 1 when it was refused with a UserError,
    // 254 when the user could not be changed.
    const int outcome = inChild(
        [&] {
            if (!becomePlainUser())
                return 254;
            try {
                TargetFile::replace(path, New.constData(), New.size());
                return 0;
            } catch (const UserError& error) {
                // The messages contain umlauts and typographic quotes; the parent decodes the same
                // UTF-8 before it looks for the reason.
                const QByteArray text = error.text().toUtf8();
                (void)!::write(texts[1], text.constData(), size_t(text.size()));
                return 1;
            }
        },
        20);
    ::close(texts[1]);
    // The parent's own writing end is closed by now. Otherwise read() would wait for ever if the
    // child had sent nothing; this way it gives 0 and the message is empty.
    char text[4096];
    const ssize_t size = ::read(texts[0], text, sizeof text);
    ::close(texts[0]);
    const QString message = QString::fromUtf8(text, int(std::max<ssize_t>(size, 0)));
    QCOMPARE(outcome, 1);
    QVERIFY2(message.contains(reason), qPrintable(message));

    // Left as it was.
    QCOMPARE(entriesOf(folder), entries);
    if (target == Target::ReadOnly || target == Target::SecondName ||
        target == Target::AnotherUsersFile)
        QCOMPARE(readAll(path), Old);
    if (target == Target::SecondName)
        QCOMPARE(readAll(folder + "/zweit.vcf"), Old);
    if (reader) {
        struct stat info
        {};
        // lstat() looks at the name itself: it must still be the pipe, not a regular file put in
        // its place.
        QCOMPARE(::lstat(native(path).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        // With O_NONBLOCK, opening for writing fails at once when nobody is reading, where a plain
        // open() would block.
        const int fd = ::open(native(path).constData(), O_WRONLY | O_NONBLOCK);
        QVERIFY2(fd >= 0, "the reader no longer waits");
        QCOMPARE(::write(fd, "Markierung", 10), ssize_t(10));
        ::close(fd);
        // Has to follow the close(), which gives the reader its end of data. A result of 0 means
        // it received these ten bytes and nothing from replace().
        QCOMPARE(reader->result(), 0);
    }
}

QTEST_GUILESS_MAIN(TestTargetFile)
#include "tst_targetfile.moc"
