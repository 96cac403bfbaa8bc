#include "ChildProcess.h"
#include "FileHold.h"
#include "InstanceChannel.h"
#include "RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

// Another local user took the names a window meets its later starts by,
// before the window started: a socket listening at the name the channel
// once had in the shared temporary folder, a plain file there, the user's
// own folder name in it, or the runtime folder. The user's window still
// listens, at a place of the user's own, and holds its address file; the
// user's "Ordalis a.vcf" reaches that window, --import is refused exactly
// while a window holds the file, and the other user receives nothing.

namespace {

const QByteArray HeaderLine = "|Name|Telefon|Adresse|Geburtstag|info|\r\n";
const QByteArray Book = HeaderLine + "1|Zoe|030||||\r\n";
const QByteArray Card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ute\r\nTEL:089 1\r\nEND:VCARD\r\n";

enum class Squat
{
    None,
    SocketAtTheOldName,
    PlainFileAtTheOldName,
    OurTemporaryFolderName,
    LinkAtOurTemporaryFolderName,
    RuntimeFolder,
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The other user, as a process of its own: makes its folders, then listens
// at `socket` (or leaves a plain file there) and counts every byte and
// connection that reaches it.
class Squatter final
{
public:
    struct Plan
    {
        QByteArrayList folders; // made by the other user, in order, open to all
        QByteArray link;        // a link to the first folder
        QByteArray name;        // the socket or the plain file
        bool socket = true;
    };

    explicit Squatter(const Plan& plan)
    {
        int ready[2];
        int stop[2];
        int result[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0 || ::pipe(result) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(stop[1]);
            const char ok = becomePlainUser() && prepare(plan) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            const QByteArray counted = QByteArray::number(listen(stop[0]));
            (void)!::write(result[1], counted.constData(), size_t(counted.size()));
            ::_exit(0);
        }
        char ok = '0';
        (void)!::read(ready[0], &ok, 1);
        m_ready = ok == '1';
        m_stop = stop[1];
        m_result = result[0];
        for (int fd : {ready[0], ready[1], stop[0], result[1]})
            ::close(fd);
    }
    ~Squatter() { received(); }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;

    bool ready() const { return m_ready; }

    // Ends the other user's process; the connections and bytes it got.
    int received()
    {
        if (m_pid <= 0)
            return m_received;
        ::close(m_stop);
        char text[32] = {};
        const ssize_t got = ::read(m_result, text, sizeof text - 1);
        ::close(m_result);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        m_received = got > 0 ? QByteArray(text, int(got)).toInt() : -1;
        return m_received;
    }

private:
    bool prepare(const Plan& plan)
    {
        for (const QByteArray& folder : plan.folders) {
            if (::mkdir(folder.constData(), 0777) != 0 || ::chmod(folder.constData(), 0777) != 0)
                return false;
        }
        if (!plan.link.isEmpty() &&
            ::symlink(plan.folders.constFirst().constData(), plan.link.constData()) != 0)
            return false;
        if (!plan.socket) {
            const int fd = ::open(plan.name.constData(), O_CREAT | O_WRONLY | O_EXCL, 0666);
            return fd >= 0 && ::close(fd) == 0;
        }
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_listener < 0 || size_t(plan.name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, plan.name.constData(), size_t(plan.name.size()));
        return ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::chmod(plan.name.constData(), 0777) == 0 && ::listen(m_listener, 8) == 0;
    }

    // Until `stop` closes: every connection and every byte counts one.
    int listen(int stop)
    {
        int count = 0;
        std::vector<int> peers;
        for (;;) {
            std::vector<pollfd> watched{{stop, POLLIN, 0}};
            if (m_listener >= 0)
                watched.push_back({m_listener, POLLIN, 0});
            for (int peer : peers)
                watched.push_back({peer, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0)
                continue;
            if (watched[0].revents != 0)
                return count;
            if (m_listener >= 0 && watched[1].revents != 0) {
                const int peer = ::accept(m_listener, nullptr, nullptr);
                if (peer >= 0) {
                    ++count;
                    peers.push_back(peer);
                }
            }
            for (size_t i = m_listener >= 0 ? 2 : 1; i < watched.size(); ++i) {
                if (watched[i].revents == 0)
                    continue;
                char buffer[4096];
                const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
                if (got > 0)
                    count += int(got);
                else
                    std::erase(peers, watched[i].fd);
            }
        }
    }

    pid_t m_pid = -1;
    bool m_ready = false;
    int m_stop = -1;
    int m_result = -1;
    int m_received = -1;
    int m_listener = -1;
};

} // namespace

Q_DECLARE_METATYPE(Squat)

class TestSquattedChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void windowInThisProcess_data();
    void windowInThisProcess();
    void realWindow_data();
    void realWindow();

private:
    std::unique_ptr<Squatter> squat(Squat kind);
    QProcessEnvironment environment() const;
    // Runs the program to its end; its exit code, -1 when it did not end.
    int run(const QStringList& arguments, QString* errors = nullptr) const;
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_temporary;
    QString m_program;
    QString m_addressFile;
    QString m_card;
};

void TestSquattedChannel::init()
{
    if (::geteuid() != 0)
        QSKIP("another user to take the names needs the super-user");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    // A shared temporary folder of the test's own, as /tmp is.
    m_temporary = path(u"tmp"_s);
    QVERIFY(QDir().mkdir(m_temporary));
    QCOMPARE(::chmod(QFile::encodeName(m_temporary).constData(), 01777), 0);
    qputenv("TMPDIR", QFile::encodeName(m_temporary));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_STATE_HOME", QFile::encodeName(path(u"state"_s)));

    m_program = path(u"Ordalis"_s);
    QVERIFY(QFile::copy(QStringLiteral(ORDALIS_BINARY), m_program));
    m_addressFile = path(u"Ordalis.tamru"_s);
    QVERIFY(writeAll(m_addressFile, Book));
    m_card = path(u"a.vcf"_s);
    QVERIFY(writeAll(m_card, Card));
}

void TestSquattedChannel::cleanup()
{
    qunsetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_STATE_HOME");
    m_dir.reset();
}

std::unique_ptr<Squatter> TestSquattedChannel::squat(Squat kind)
{
    const QByteArray temporary = QFile::encodeName(m_temporary);
    const QByteArray name = RuntimeFolder::nameFor(m_addressFile).toUtf8();
    const QByteArray ours = temporary + "/ordalis-" + QByteArray::number(::geteuid());
    const QByteArray strangers = temporary + "/fremd";
    Squatter::Plan plan;
    switch (kind) {
    case Squat::None:
        return nullptr;
    case Squat::SocketAtTheOldName:
        plan.name = temporary + '/' + name;
        break;
    case Squat::PlainFileAtTheOldName:
        plan.name = temporary + '/' + name;
        plan.socket = false;
        break;
    case Squat::OurTemporaryFolderName:
        plan.folders = {ours};
        plan.name = ours + '/' + name;
        break;
    case Squat::LinkAtOurTemporaryFolderName:
        plan.folders = {strangers};
        plan.link = ours;
        plan.name = strangers + '/' + name;
        break;
    case Squat::RuntimeFolder:
        // The runtime folder the user's session was told of is the other
        // user's; the socket stands where the window would listen.
        qputenv("XDG_RUNTIME_DIR", strangers);
        plan.folders = {strangers, strangers + "/ordalis"};
        plan.name = strangers + "/ordalis/" + name;
        break;
    }
    return std::make_unique<Squatter>(plan);
}

QProcessEnvironment TestSquattedChannel::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return environment;
}

int TestSquattedChannel::run(const QStringList& arguments, QString* errors) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestSquattedChannel::windowInThisProcess_data()
{
    QTest::addColumn<Squat>("squat");
    QTest::newRow("nobody took anything") << Squat::None;
    QTest::newRow("a socket at the old name") << Squat::SocketAtTheOldName;
    QTest::newRow("a plain file at the old name") << Squat::PlainFileAtTheOldName;
    QTest::newRow("a folder at the user's temporary folder name") << Squat::OurTemporaryFolderName;
    QTest::newRow("a link at the user's temporary folder name")
        << Squat::LinkAtOurTemporaryFolderName;
    QTest::newRow("the runtime folder") << Squat::RuntimeFolder;
}

void TestSquattedChannel::windowInThisProcess()
{
    QFETCH(Squat, squat);
    std::unique_ptr<Squatter> squatter = this->squat(squat);
    if (squatter)
        QVERIFY(squatter->ready());

    // The window, as the main window holds its file and listens.
    auto hold = std::make_unique<FileHold>(m_addressFile);
    auto channel = std::make_unique<InstanceChannel>(m_addressFile);
    QVERIFY(channel->listening());
    struct stat folder
    {};
    QCOMPARE(
        ::lstat(QFile::encodeName(QFileInfo(channel->serverName()).path()).constData(), &folder),
        0);
    QVERIFY(S_ISDIR(folder.st_mode));
    QCOMPARE(folder.st_uid, ::geteuid());
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));

    // A later start with a file hands it over and ends.
    QSignalSpy arrived(channel.get(), &InstanceChannel::filesArrived);
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(m_program, {m_card});
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 1, 20000);
    QCOMPARE(arrived[0][0].toStringList(), QStringList{m_card});
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QString errors;
    QCOMPARE(run({u"--import"_s, m_card}, &errors), 1);
    QVERIFY2(errors.contains(u"Ordalis hat die Adressdatei gerade geöffnet"_s), qPrintable(errors));
    QCOMPARE(readAll(m_addressFile), Book);

    // Closed, the window holds nothing, whatever else stands anywhere.
    channel.reset();
    hold.reset();
    QCOMPARE(run({u"--import"_s, m_card}, &errors), 0);
    QCOMPARE(readAll(m_addressFile), Book + "2|Ute|089 1||||\r\n");
    if (squatter)
        QCOMPARE(squatter->received(), 0);
}

void TestSquattedChannel::realWindow_data()
{
    QTest::addColumn<Squat>("squat");
    QTest::newRow("nobody took anything") << Squat::None;
    QTest::newRow("a socket at the old name") << Squat::SocketAtTheOldName;
    QTest::newRow("a folder at the user's temporary folder name") << Squat::OurTemporaryFolderName;
}

void TestSquattedChannel::realWindow()
{
    QFETCH(Squat, squat);
    std::unique_ptr<Squatter> squatter = this->squat(squat);
    if (squatter)
        QVERIFY(squatter->ready());

    QProcess window;
    window.setProcessEnvironment(environment());
    window.start(m_program, {});
    QVERIFY(window.waitForStarted());
    // Up once it listens at its own place.
    const QString socket = RuntimeFolder::socketFor(RuntimeFolder::make(), m_addressFile);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socket).exists(), 20000);
    QVERIFY(FileHold::isHeld(m_addressFile));

    // Handed over: the later start ends instead of opening a window.
    QCOMPARE(run({m_card}), 0);
    QString errors;
    QCOMPARE(run({u"--import"_s, m_card}, &errors), 1);
    QVERIFY2(errors.contains(u"Ordalis hat die Adressdatei gerade geöffnet"_s), qPrintable(errors));
    QCOMPARE(readAll(m_addressFile), Book);

    // A window that crashed holds nothing; its socket file is no sign.
    window.kill();
    QVERIFY(window.waitForFinished());
    QVERIFY(QFileInfo(socket).exists());
    QCOMPARE(run({u"--import"_s, m_card}, &errors), 0);
    QCOMPARE(readAll(m_addressFile), Book + "2|Ute|089 1||||\r\n");
    if (squatter)
        QCOMPARE(squatter->received(), 0);
}

QTEST_GUILESS_MAIN(TestSquattedChannel)
#include "tst_squattedchannel.moc"
