/*
 * Arranges the places RuntimeFolder::make() may choose from inside a scratch folder and checks
 * which path it returns. init() sets up a good state and points three environment variables into
 * it, prepare() then spoils that state for one row, and path() turns the expected choice into a
 * path. prepare() has to run before make(), because much of what it does is to change the
 * environment. Afterwards the chosen folder must be a real one with mode 0700, and what was passed
 * over must still have its owner and be empty.
 */
#include "AddressFileFixture.h"
#include "RuntimeFolder.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Where running windows meet: a folder that is the user's alone. Each row
// is a way another local user (or a careless setup) could have prepared a
// candidate first; the candidate is then passed over, left as it was, and
// the next one used.

using namespace AddressFileFixture;

namespace {

enum class Setup
{
    RuntimeOurs,
    RuntimeUnset,
    RuntimeStrangers,
    RuntimeOpenToOthers,
    RuntimeALink,
    TemporaryTakenByStranger,
    TemporaryLinkToStrangers,
    TemporaryPlainFile,
    TemporaryOursOpenToOthers,
    TemporaryOursReadableByOthers,
    TemporaryNotSticky,
    NothingUsable,
};

// In the order of preference the rows show: the temporary folder counts once the runtime one
// fails, the state folder once both do.
enum class Chosen
{
    Runtime,
    Temporary,
    State,
    None,
};

// The bytes live in a temporary, so constData() on the result is valid just to the end of the
// calling expression.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The setups for which prepare() calls chown() to another user. A new one that does so belongs
// here too, or it fails instead of being skipped for an ordinary user.
bool needsSuperUser(Setup setup)
{
    return setup == Setup::RuntimeStrangers || setup == Setup::TemporaryTakenByStranger ||
           setup == Setup::TemporaryLinkToStrangers;
}

} // namespace

// QFETCH and addColumn() need the enums as metatypes, and the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Chosen)

class TestRuntimeFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstFolderThatIsOursAlone_data();
    void firstFolderThatIsOursAlone();

private:
    void prepare(Setup setup);
    QString path(Chosen chosen) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_runtime;
    QString m_temporary;
    QString m_strangers;
};

void TestRuntimeFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QCOMPARE(::chmod(native(m_dir->path()).constData(), 0755), 0);
    m_runtime = m_dir->filePath("run");
    m_temporary = m_dir->filePath("tmp");
    m_strangers = m_dir->filePath("fremd");
    QVERIFY(QDir().mkdir(m_temporary));
    // As /tmp usually is: everybody may create entries, and the sticky bit keeps users from
    // renaming or removing those of others. Set with chmod() because mkdir() is subject to the
    // umask.
    QCOMPARE(::chmod(native(m_temporary).constData(), 01777), 0);
    QVERIFY(QDir().mkdir(m_runtime));
    QCOMPARE(::chmod(native(m_runtime).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", native(m_runtime));
    qputenv("TMPDIR", native(m_temporary));
    // The state folder is not created here, so a row that ends there also needs make() to create
    // the missing parents.
    qputenv("XDG_STATE_HOME", native(m_dir->filePath("state")));
}

void TestRuntimeFolder::cleanup()
{
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("TMPDIR");
    qunsetenv("XDG_STATE_HOME");
    m_dir.reset();
}

QString TestRuntimeFolder::path(Chosen chosen) const
{
    switch (chosen) {
    case Chosen::Runtime:
        return m_runtime + "/ordalis";
    case Chosen::Temporary:
        // The temporary folder is shared between users, so the name carries the user's id:
        // "tmp/ordalis-1000" for id 1000.
        return m_temporary + "/ordalis-" + QString::number(::geteuid());
    case Chosen::State:
        return m_dir->filePath("state/ordalis/run");
    case Chosen::None:
        break;
    }
    return {};
}

// Expects the state init() left. A failed check returns from here, or from the lambda, but not
// from the calling test; the failure is recorded all the same.
void TestRuntimeFolder::prepare(Setup setup)
{
    const QByteArray ours = native(path(Chosen::Temporary));
    const auto strangersFolder = [&] {
        QVERIFY(QDir().mkdir(m_strangers));
        // Open to all, so that something created in it through the link would succeed and show up
        // in the test's last checks.
        QCOMPARE(::chmod(native(m_strangers).constData(), 0777), 0);
        QCOMPARE(::chown(native(m_strangers).constData(), PlainUser, PlainGroup), 0);
    };
    switch (setup) {
    case Setup::RuntimeOurs:
        break;
    case Setup::RuntimeUnset:
        qunsetenv("XDG_RUNTIME_DIR");
        break;
    case Setup::RuntimeStrangers:
        // The mode stays 0700: the owner alone is wrong.
        QCOMPARE(::chown(native(m_runtime).constData(), PlainUser, PlainGroup), 0);
        break;
    case Setup::RuntimeOpenToOthers:
        QCOMPARE(::chmod(native(m_runtime).constData(), 0755), 0);
        break;
    case Setup::RuntimeALink: {
        const QString link = m_dir->filePath("link");
        // The link leads to the good folder from init(), so being a link is the one thing wrong
        // with it.
        QCOMPARE(::symlink(native(m_runtime).constData(), native(link).constData()), 0);
        qputenv("XDG_RUNTIME_DIR", native(link));
        break;
    }
    case Setup::TemporaryTakenByStranger:
        // With the runtime folder of init() still set, the temporary one would never be reached.
        // The cases below unset it for the same reason.
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(QDir().mkdir(QString::fromLocal8Bit(ours)));
        QCOMPARE(::chmod(ours.constData(), 0777), 0);
        QCOMPARE(::chown(ours.constData(), PlainUser, PlainGroup), 0);
        break;
    case Setup::TemporaryLinkToStrangers:
        qunsetenv("XDG_RUNTIME_DIR");
        strangersFolder();
        // The link itself is the test user's own; just the folder behind it belongs to someone
        // else.
        QCOMPARE(::symlink(native(m_strangers).constData(), ours.constData()), 0);
        break;
    case Setup::TemporaryPlainFile:
        qunsetenv("XDG_RUNTIME_DIR");
        // mkdir() fails on this name because it exists, which must not be taken for a folder
        // already there.
        writeAll(QString::fromLocal8Bit(ours), "");
        break;
    case Setup::TemporaryOursOpenToOthers:
    case Setup::TemporaryOursReadableByOthers:
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(QDir().mkdir(QString::fromLocal8Bit(ours)));
        // With 0777 others may have put files in already, so the folder is passed over. With 0755
        // they could only look, so it is used, and the test then expects it tightened to 0700.
        QCOMPARE(::chmod(ours.constData(), setup == Setup::TemporaryOursOpenToOthers ? 0777 : 0755),
                 0);
        break;
    case Setup::TemporaryNotSticky:
        qunsetenv("XDG_RUNTIME_DIR");
        // Without the sticky bit others could rename or remove a folder of ours in here, so none
        // is made.
        QCOMPARE(::chmod(native(m_temporary).constData(), 0777), 0);
        break;
    case Setup::NothingUsable:
        qunsetenv("XDG_RUNTIME_DIR");
        writeAll(QString::fromLocal8Bit(ours), "");
        // A file where the state folder's parent should be: nothing can be created below it, and
        // the last candidate fails too.
        writeAll(m_dir->filePath("state"), "");
        break;
    }
}

void TestRuntimeFolder::firstFolderThatIsOursAlone_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Chosen>("chosen");

    QTest::newRow("our runtime folder") << Setup::RuntimeOurs << Chosen::Runtime;
    QTest::newRow("no runtime folder set") << Setup::RuntimeUnset << Chosen::Temporary;
    QTest::newRow("a runtime folder of another user")
        << Setup::RuntimeStrangers << Chosen::Temporary;
    QTest::newRow("a runtime folder others may enter")
        << Setup::RuntimeOpenToOthers << Chosen::Temporary;
    QTest::newRow("a runtime folder that is a link") << Setup::RuntimeALink << Chosen::Temporary;
    QTest::newRow("another user's folder at our temporary name")
        << Setup::TemporaryTakenByStranger << Chosen::State;
    QTest::newRow("a link at our temporary name to another user's folder")
        << Setup::TemporaryLinkToStrangers << Chosen::State;
    QTest::newRow("a plain file at our temporary name")
        << Setup::TemporaryPlainFile << Chosen::State;
    QTest::newRow("our temporary folder, open to others' files")
        << Setup::TemporaryOursOpenToOthers << Chosen::State;
    QTest::newRow("our temporary folder, readable by others, is closed")
        << Setup::TemporaryOursReadableByOthers << Chosen::Temporary;
    QTest::newRow("a temporary folder without the sticky bit")
        << Setup::TemporaryNotSticky << Chosen::State;
    QTest::newRow("nothing of ours") << Setup::NothingUsable << Chosen::None;
}

void TestRuntimeFolder::firstFolderThatIsOursAlone()
{
    QFETCH(Setup, setup);
    QFETCH(Chosen, chosen);
    // Has to come before prepare(), whose chown() would fail.
    if (needsSuperUser(setup) && ::geteuid() != 0)
        QSKIP("giving files to other users needs the super-user");
    prepare(setup);

    const QString expected = path(chosen);
    // For Chosen::None the expected path is empty: make() reports failure by its result.
    QCOMPARE(RuntimeFolder::make(), expected);
    if (chosen == Chosen::None) {
        QCOMPARE(RuntimeFolder::existing(), QStringList{});
        return;
    }
    struct stat info
    {};
    // lstat() does not follow a link, so a link at the expected path would fail the folder check.
    QCOMPARE(::lstat(native(expected).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    // The mask drops the file type but keeps the setuid, setgid and sticky bits: 040700 becomes
    // 0700, and an extra bit would fail.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    QCOMPARE(RuntimeFolder::existing(), QStringList{expected});

    // What another user prepared is passed over, not used or changed.
    if (QFileInfo::exists(m_strangers)) {
        // This folder exists just for the link setup. Being empty, it shows that nothing was
        // created through the link.
        QCOMPARE(::stat(native(m_strangers).constData(), &info), 0);
        QCOMPARE(info.st_uid, PlainUser);
        QCOMPARE(entriesOf(m_strangers), QStringList{});
    }
    if (setup == Setup::TemporaryTakenByStranger) {
        QCOMPARE(::lstat(native(path(Chosen::Temporary)).constData(), &info), 0);
        QCOMPARE(info.st_uid, PlainUser);
        QCOMPARE(entriesOf(path(Chosen::Temporary)), QStringList{});
    }
}

QTEST_GUILESS_MAIN(TestRuntimeFolder)
#include "tst_runtimefolder.moc"
