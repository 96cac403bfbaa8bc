#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "FileHold.h"
#include "GridFixture.h"
#include "LockHolder.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// An open window's hold on its address file: seen by every user who may
// read the file, and by the window's own user also before the file exists;
// gone with the window, however it ended; never in the way of a load or a
// save of any window; and never mistaken for another program's lock.

using namespace AddressFileFixture;

namespace {

const QByteArray Anna = HeaderLine + "1|Anna|||||\r\n";

enum class Holder
{
    Nobody,
    ThisProcess,
    OtherProcess,
    KilledProcess,
    ProgramsRecordLock,
    ProgramsLockf,
    ReadersFlock,
};

// A second process that holds the file the way an open window does, until
// it is killed.
class HoldingProcess final
{
public:
    explicit HoldingProcess(const QString& path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const FileHold hold(path);
            (void)!::write(ready[1], "1", 1);
            for (;;)
                ::pause();
        }
        char ok = '0';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~HoldingProcess() { kill(); }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

} // namespace

Q_DECLARE_METATYPE(Holder)

class TestFileHold : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void whoHoldsTheFile_data();
    void whoHoldsTheFile();
    void savesGoOnBesideTheHold_data();
    void savesGoOnBesideTheHold();
    void windowThatStartedWithoutAFile();

private:
    // 1 when another user, who may write the file (shared with a group)
    // but not enter our runtime folder, sees it held; 0 when not; -1 when not running as the
    // super-user, who alone can become another user.
    int heldForAStranger() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QString m_runtime;
};

void TestFileHold::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Others may enter the folder, as in a shared one.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    m_path = m_dir->filePath("Ordalis.tamru");
    m_runtime = m_dir->filePath("run");
    QVERIFY(QDir().mkdir(m_runtime));
    QCOMPARE(::chmod(QFile::encodeName(m_runtime).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath("state")));
}

void TestFileHold::cleanup()
{
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_STATE_HOME");
    m_dir.reset();
}

int TestFileHold::heldForAStranger() const
{
    if (::geteuid() != 0)
        return -1;
    if (::chmod(QFile::encodeName(m_path).constData(), 0666) != 0)
        return 253;
    return inChild([&] {
        if (!becomePlainUser())
            return 254;
        return FileHold::isHeld(m_path) ? 1 : 0;
    });
}

void TestFileHold::whoHoldsTheFile_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<bool>("held");

    QTest::newRow("nobody") << Holder::Nobody << false;
    QTest::newRow("a window of this process") << Holder::ThisProcess << true;
    QTest::newRow("a window of another process") << Holder::OtherProcess << true;
    QTest::newRow("a window that was killed") << Holder::KilledProcess << false;
    QTest::newRow("another program's record lock of the whole file")
        << Holder::ProgramsRecordLock << false;
    QTest::newRow("another program's lockf") << Holder::ProgramsLockf << false;
    QTest::newRow("a copy reading the file") << Holder::ReadersFlock << false;
}

void TestFileHold::whoHoldsTheFile()
{
    QFETCH(Holder, holder);
    QFETCH(bool, held);
    writeAll(m_path, Anna);

    std::unique_ptr<FileHold> window;
    std::unique_ptr<HoldingProcess> process;
    std::unique_ptr<LockHolder> program;
    switch (holder) {
    case Holder::Nobody:
        break;
    case Holder::ThisProcess:
        window = std::make_unique<FileHold>(m_path);
        break;
    case Holder::OtherProcess:
    case Holder::KilledProcess:
        process = std::make_unique<HoldingProcess>(m_path);
        if (holder == Holder::KilledProcess)
            process->kill();
        break;
    case Holder::ProgramsRecordLock:
        program = std::make_unique<LockHolder>(m_path, F_WRLCK, LockHolder::Kind::Fcntl);
        break;
    case Holder::ProgramsLockf:
        program = std::make_unique<LockHolder>(m_path, 0, LockHolder::Kind::Lockf);
        break;
    case Holder::ReadersFlock:
        program = std::make_unique<LockHolder>(m_path, LOCK_SH);
        break;
    }
    if (program)
        QVERIFY(program->locked());

    QCOMPARE(FileHold::isHeld(m_path), held);
    const int stranger = heldForAStranger();
    if (stranger >= 0)
        QCOMPARE(stranger, held ? 1 : 0);
}

void TestFileHold::savesGoOnBesideTheHold_data()
{
    QTest::addColumn<bool>("secondName");
    QTest::addColumn<bool>("otherWindowHolds");

    QTest::newRow("the window's own save, by rename") << false << false;
    QTest::newRow("the window's own save, in place (second name)") << true << false;
    QTest::newRow("while another window holds the file too") << false << true;
}

void TestFileHold::savesGoOnBesideTheHold()
{
    QFETCH(bool, secondName);
    QFETCH(bool, otherWindowHolds);
    writeAll(m_path, Anna);
    if (secondName)
        QCOMPARE(::link(QFile::encodeName(m_path).constData(),
                        QFile::encodeName(m_dir->filePath("Zweitname.tamru")).constData()),
                 0);
    std::unique_ptr<HoldingProcess> other;
    if (otherWindowHolds)
        other = std::make_unique<HoldingProcess>(m_path);

    FileHold window(m_path);
    const auto bert = GridFixture::make({Header, {"1", "Bert"}});
    AddressFile::SaveStringGridToFile(*bert, m_path);
    QCOMPARE(readAll(m_path), HeaderLine + "1|Bert|||||\r\n");
    QCOMPARE(loaded(m_path)->Cells(1, 1), QStringLiteral("Bert"));

    // Whether the save put a new file there or wrote into the old one, the
    // file at the path is held again, for every user who can see it.
    window.renew();
    other.reset();
    QVERIFY(FileHold::isHeld(m_path));
    const int stranger = heldForAStranger();
    if (stranger >= 0)
        QCOMPARE(stranger, 1);
}

void TestFileHold::windowThatStartedWithoutAFile()
{
    auto first = std::make_unique<FileHold>(m_path);
    auto second = std::make_unique<FileHold>(m_path);
    QVERIFY(FileHold::isHeld(m_path));
    // Another program creates the file meanwhile: the window that started
    // without it still holds the name.
    writeAll(m_path, Anna);
    QVERIFY(FileHold::isHeld(m_path));

    // One of two windows closes: the other still holds the file.
    second.reset();
    QVERIFY(FileHold::isHeld(m_path));
    const auto bert = GridFixture::make({Header, {"1", "Bert"}});
    AddressFile::SaveStringGridToFile(*bert, m_path);
    first->renew();
    const int stranger = heldForAStranger();
    if (stranger >= 0)
        QCOMPARE(stranger, 1);

    first.reset();
    QVERIFY(!FileHold::isHeld(m_path));
    // The last window takes its lock file along.
    QCOMPARE(entriesOf(m_runtime + "/ordalis"), QStringList{});
}

QTEST_GUILESS_MAIN(TestFileHold)
#include "tst_filehold.moc"
