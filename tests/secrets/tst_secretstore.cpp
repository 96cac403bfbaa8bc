#include "KeyringSession.h"
#include "SecretStore.h"
#include "UserError.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

struct Probe
{
    int exitCode = -1;
    QString output;
    QString error;
};

// secret_probe run with `environment`.
Probe probe(const QProcessEnvironment& environment, const QStringList& arguments,
            const QString& input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SECRET_PROBE), arguments);
    Probe result;
    if (!process.waitForStarted(10000))
        return result;
    process.write(input.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.error = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The files below `folder` whose bytes hold `secret` in any common
// encoding.
QStringList filesHolding(const QString& folder, const QString& secret)
{
    const QList<QByteArray> forms{
        secret.toUtf8(), secret.toLatin1(),
        QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2),
        secret.toUtf8().toBase64()};
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray& form : forms)
            if (bytes.contains(form))
                found << path;
    }
    return found;
}

} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void storeReadRemove_data();
    void storeReadRemove();
    void accountsApart();
    void anotherProcess();
    void fromOtherThreads();
    void inNoFile();
    void noSecretStore_data();
    void noSecretStore();

private:
    std::unique_ptr<KeyringSession> m_session;
};

void TestSecretStore::initTestCase()
{
    m_session = std::make_unique<KeyringSession>();
    QVERIFY2(m_session->isRunning(), qPrintable(m_session->error()));
    m_session->enter();
}

void TestSecretStore::storeReadRemove_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");

    QTest::newRow("plain") << u"anna@https://dav.example.org/"_s << u"geheim"_s;
    QTest::newRow("umlauts, blanks, symbols")
        << u"jürgen@https://posteo.de:8443/"_s << u" Grüße: \"a\\b\" 😀 "_s;
    QTest::newRow("long") << u"lang@https://h.de/"_s << QString(2000, u'x') + u'ß';
    QTest::newRow("a colon and a line break") << u"a:b@https://h.de/"_s << u"zeile 1\nzeile:2"_s;
}

// Stored, read back unchanged, replaced, removed: then nothing is there,
// and removing again is no error.
void TestSecretStore::storeReadRemove()
{
    QFETCH(QString, account);
    QFETCH(QString, password);

    SecretStore store;
    QCOMPARE(store.read(account), std::nullopt);
    store.store(account, password);
    QCOMPARE(store.read(account), std::optional<QString>(password));
    store.store(account, password + u"2");
    QCOMPARE(store.read(account), std::optional<QString>(password + u"2"));
    store.remove(account);
    QCOMPARE(store.read(account), std::nullopt);
    store.remove(account);
}

void TestSecretStore::accountsApart()
{
    SecretStore store;
    SecretStore other(u"Ordalis-Test-anderer-Dienst"_s);
    store.store(u"eins"_s, u"p1"_s);
    store.store(u"zwei"_s, u"p2"_s);
    QCOMPARE(other.read(u"eins"_s), std::nullopt);
    store.remove(u"eins"_s);
    QCOMPARE(store.read(u"eins"_s), std::nullopt);
    QCOMPARE(store.read(u"zwei"_s), std::optional<QString>(u"p2"_s));
    store.remove(u"zwei"_s);
}

// The password lives in the desktop's store, not in this process: a
// second program of the same session reads it, and stores for this one.
void TestSecretStore::anotherProcess()
{
    SecretStore store;
    store.store(u"geteilt"_s, u"von hier"_s);
    const Probe read = probe(m_session->environment(), {u"read"_s, u"geteilt"_s});
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.output, u"von hier"_s);

    const Probe stored = probe(m_session->environment(), {u"store"_s, u"geteilt"_s}, u"von dort"_s);
    QCOMPARE(stored.exitCode, 0);
    QCOMPARE(store.read(u"geteilt"_s), std::optional<QString>(u"von dort"_s));
    QCOMPARE(probe(m_session->environment(), {u"remove"_s, u"geteilt"_s}).exitCode, 0);
    QCOMPARE(probe(m_session->environment(), {u"read"_s, u"geteilt"_s}).exitCode, 3);
}

// A window asks the store from threads of its own, which come and go, and
// from its main thread: each sees what the others stored.
void TestSecretStore::fromOtherThreads()
{
    auto inThread = [](auto work) {
        std::unique_ptr<QThread> thread(QThread::create(work));
        thread->start();
        return thread->wait(QDeadlineTimer(30000));
    };
    SecretStore store;
    store.store(u"faden"_s, u"vom Hauptfaden"_s);
    std::optional<QString> seen;
    QVERIFY(inThread([&] {
        seen = SecretStore().read(u"faden"_s);
        SecretStore().store(u"faden"_s, u"aus einem Faden"_s);
    }));
    QCOMPARE(seen, std::optional<QString>(u"vom Hauptfaden"_s));
    QCOMPARE(store.read(u"faden"_s), std::optional<QString>(u"aus einem Faden"_s));
    QVERIFY(inThread([&] { seen = SecretStore().read(u"faden"_s); }));
    QCOMPARE(seen, std::optional<QString>(u"aus einem Faden"_s));
    QVERIFY(inThread([] { SecretStore().remove(u"faden"_s); }));
    QCOMPARE(store.read(u"faden"_s), std::nullopt);
}

// The keyring keeps its file in the session's data folder, encrypted: no
// file under HOME holds the password.
void TestSecretStore::inNoFile()
{
    const QString password = u"Unverwechselbar-Kennwort-7391"_s;
    SecretStore store;
    store.store(u"datei"_s, password);
    QCOMPARE(store.read(u"datei"_s), std::optional<QString>(password));
    QVERIFY(QFile::exists(m_session->home() + u"/.local/share/keyrings/login.keyring"));
    QCOMPARE(filesHolding(m_session->folder(), password), QStringList());
    store.remove(u"datei"_s);
}

void TestSecretStore::noSecretStore_data()
{
    QTest::addColumn<bool>("bus");
    QTest::addColumn<QString>("desktop"); // the KDE version qtkeychain is told it runs on, if any

    QTest::newRow("no session bus") << false << QString();
    QTest::newRow("a bus without a secret store") << true << QString();
    // On KDE 4, qtkeychain takes KWallet, and a KWallet that does not
    // answer is where it would fall back to a plain-text file.
    QTest::newRow("KDE 4, no KWallet") << true << u"4"_s;
    QTest::newRow("KDE 4, no session bus") << false << u"4"_s;
}

// Nobody answers: each call fails with the German text, and the password
// lands in no file instead.
void TestSecretStore::noSecretStore()
{
    QFETCH(bool, bus);
    QFETCH(QString, desktop);

    KeyringSession session(KeyringSession::BusWithoutSecrets);
    QVERIFY2(session.isRunning(), qPrintable(session.error()));
    QProcessEnvironment environment = session.environment();
    if (!bus)
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s,
                           u"unix:path="_s + session.folder() + u"/kein-bus"_s);
    if (!desktop.isEmpty()) {
        environment.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
        environment.insert(u"KDE_SESSION_VERSION"_s, desktop);
    }
    const QString password = u"Nirgends-Kennwort-5512"_s;

    const Probe stored = probe(environment, {u"store"_s, u"konto"_s}, password);
    QCOMPARE(stored.exitCode, 1);
    QVERIFY2(stored.error.contains(u"Kein Schlüsselbund erreichbar"_s), qPrintable(stored.error));
    QVERIFY(stored.error.contains(u"nie in einer Datei"_s));
    const Probe read = probe(environment, {u"read"_s, u"konto"_s});
    QCOMPARE(read.exitCode, 1);
    QVERIFY(read.error.contains(u"Kein Schlüsselbund erreichbar"_s));
    QCOMPARE(filesHolding(session.folder(), password), QStringList());
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
