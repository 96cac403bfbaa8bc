/*
 * Runs a copy of the built program with --sync-setup, --sync and --sync-off, and checks its exit
 * code and German messages, the status file, the keyring and what reached the servers. One desktop
 * session and two servers, one plain and one with TLS, serve all tests; init gives each test a
 * fresh folder with the program in it, and newUser an account that no other test uses. Tests
 * therefore share no books or files, but within a test the steps build on each other: a sync needs
 * the status and the password that the set-up before it stored.
 */
#include "AddressFile.h"
#include "AddressGrid.h"
#include "CardPatch.h"
#include "DavError.h"
#include "DavProxy.h"
#include "GridContacts.h"
#include "KeyringSession.h"
#include "PhoneClient.h"
#include "RadicaleServer.h"
#include "RedirectServer.h"
#include "SecretStore.h"
#include "SyncStatusFile.h"

#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Setting a CardDAV account up from the command line and syncing with it,
// as the real program in a desktop session of its own: the password from
// standard input goes into the session's keyring and nowhere else, the
// address book is found, chosen or made, a certificate is trusted only as
// pinned, and a refused set-up or password leaves nothing behind.
class TestCardDavCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void setUpSyncAndSwitchOff_data();
    void setUpSyncAndSwitchOff();
    void setUpRefused_data();
    void setUpRefused();
    void pinnedCertificate();
    void passwordRefusedAtSync();

private:
    struct Run
    {
        // Stays -1 when the program did not start or did not finish in time, and is -2 when it
        // crashed, so neither can pass for an exit code the tests expect.
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Without an `environment` the program runs in that of the shared session.
    Run run(const QStringList& arguments, const QString& input = {},
            const QProcessEnvironment* environment = nullptr) const;
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // A user of the server of its own, so that each test finds its own books.
    QString newUser();
    // The files under the session's HOME and XDG folders, the address
    // file's folder and `more` that hold `secret` in any common encoding.
    QStringList filesHolding(const QString& secret, const QStringList& more = {}) const;
    // The name under which the password is looked up in the keyring. It must match what the
    // program uses, or the checks that nothing is stored would pass without proving anything.
    static QString keyOf(const SyncAccount& account)
    {
        return account.user + u'@' + account.bookUrl;
    }

    // Declared first and so destroyed last, after the servers and the folder.
    std::unique_ptr<KeyringSession> m_session;
    RadicaleServer m_server;
    RadicaleServer m_tls{RadicaleServer::Tls};
    std::unique_ptr<QTemporaryDir> m_dir;
    // Where the address file belongs, beside the program; init does not create it.
    QString m_file;
    // Never reset between tests, because the servers and their users live for the whole run.
    int m_users = 0;
};

namespace {

// Unlike any other text a test writes.
QString passwordOf(const QString& user)
{
    // The characters outside ASCII make the UTF-8 and Latin-1 forms differ, and all of them exist
    // in Latin-1, so each form that filesHolding looks for is a complete one.
    return u"Kennwort-"_s + user + u"-Ä7ß"_s;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be read gives a text of its own, so a before and after comparison tells
    // it from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

void TestCardDavCommand::initTestCase()
{
    m_session = std::make_unique<KeyringSession>();
    QVERIFY2(m_session->isRunning(), qPrintable(m_session->error()));
    m_session->enter();
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QVERIFY2(m_tls.start(), qPrintable(m_tls.error()));
}

void TestCardDavCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The tests pass no file path to the program, so its copy and the address file share a folder
    // of their own, which is also its working directory.
    QVERIFY(QFile::copy(QStringLiteral(ORDALIS_BINARY), path(u"Ordalis"_s)));
    m_file = path(u"Ordalis.tamru"_s);
}

void TestCardDavCommand::cleanup()
{
    m_dir.reset();
}

QString TestCardDavCommand::newUser()
{
    const QString user = u"nutzer%1"_s.arg(++m_users);
    // Both servers get the user, so a test can be pointed at either.
    m_server.addUser(user, passwordOf(user));
    m_tls.addUser(user, passwordOf(user));
    return user;
}

TestCardDavCommand::Run TestCardDavCommand::run(const QStringList& arguments, const QString& input,
                                                const QProcessEnvironment* environment) const
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    QProcessEnvironment env = environment ? *environment : m_session->environment();
    // A platform plugin set for the test run must not reach the program.
    env.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(env);
    process.start(path(u"Ordalis"_s), arguments);
    Run result;
    if (!process.waitForStarted())
        return result;
    process.write(input.toUtf8());
    // Ends the program's standard input; reading on to its end would otherwise wait until the time
    // limit.
    process.closeWriteChannel();
    // After a minute the result keeps its -1, and the destructor of QProcess kills the program.
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QStringList TestCardDavCommand::filesHolding(const QString& secret, const QStringList& more) const
{
    // UTF-8, Latin-1, UTF-16 in the machine's byte order (two bytes per unit), and base64 of the
    // UTF-8 form.
    const QList<QByteArray> forms{
        secret.toUtf8(), secret.toLatin1(),
        QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2),
        secret.toUtf8().toBase64()};
    QStringList found;
    for (const QString& folder : QStringList{m_session->folder(), m_dir->path()} + more) {
        // Hidden files are included because settings under a home folder usually lie in names that
        // start with a dot.
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QByteArray bytes = readAll(file);
            for (const QByteArray& form : forms) {
                // A file that holds several forms is listed once for each; the tests only ask
                // whether the list is empty.
                if (bytes.contains(form))
                    found << file;
            }
        }
    }
    return found;
}

void TestCardDavCommand::setUpSyncAndSwitchOff_data()
{
    // The books the user has ("path=display name"), the address set up (a
    // path on the server), --address-book, and the book it must choose.
    QTest::addColumn<QStringList>("books");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("name");

    QTest::newRow("the server, one book")
        << QStringList{"kontakte=Kontakte"} << "/" << QString() << "kontakte"
        << "Kontakte";
    // With no book on the server the set-up makes one, whose path and display name are the last
    // two values.
    QTest::newRow("the server, no book: one made") << QStringList() << "/" << QString() << "ordalis"
                                                   << "Ordalis";
    // The choice is in lower case and the book's name is not, so the match has to ignore case. The
    // ampersand also has to survive the escaping that XML needs.
    QTest::newRow("several, chosen by display name")
        << QStringList{"privat=Privat", "arbeit=Büro & Co"} << "/"
        << "büro & co"
        << "arbeit"
        << "Büro & Co";
    QTest::newRow("several, chosen by the last part of the path")
        << QStringList{"privat=Privat", "arbeit=Büro & Co"} << "/"
        << "arbeit"
        << "arbeit"
        << "Büro & Co";
    // USER is a placeholder: the user is only made when the test runs, and the name is put in
    // there.
    QTest::newRow("an address book's own address")
        << QStringList{"privat=Privat", "arbeit=Büro & Co"} << "/USER/arbeit/" << QString()
        << "arbeit"
        << "Büro & Co";
}

// Follows an account through its life: set-up, a sync that carries one entry each way, and
// switching off. The status read after the set-up supplies the keyring key for all later checks,
// even once the status file is gone.
void TestCardDavCommand::setUpSyncAndSwitchOff()
{
    QFETCH(QStringList, books);
    QFETCH(QString, address);
    QFETCH(QString, choice);
    QFETCH(QString, chosen);
    QFETCH(QString, name);

    const QString user = newUser();
    const QString password = passwordOf(user);
    PhoneClient phone(m_server.url(), user, password);
    // Splits at the first equals sign: "kontakte=Kontakte" becomes the book /<user>/kontakte/ with
    // the display name "Kontakte".
    for (const QString& book : books)
        QVERIFY(phone
                    .makeBook(u'/' + user + u'/' + book.section(u'=', 0, 0) + u'/',
                              book.section(u'=', 1))
                    .ok());
    QStringList arguments{u"--sync-setup"_s,
                          m_server.url(QString(address).replace(u"USER"_s, user)).toString(), user};
    if (!choice.isEmpty())
        arguments << u"--address-book"_s << choice;
    const Run setup = run(arguments, password + u'\n');
    QVERIFY2(setup.exitCode == 0, qPrintable(setup.err));
    QVERIFY2(setup.out.contains(u"„"_s + name + u"“"_s), qPrintable(setup.out));

    const QString bookPath = u'/' + user + u'/' + chosen + u'/';
    const std::optional<SyncStatus> status = SyncStatusFile::read(m_file);
    QVERIFY(status);
    // The status must hold the full address of the chosen book, not the address the set-up was
    // given.
    QCOMPARE(status->account.bookUrl, m_server.url(bookPath).toString());
    QCOMPARE(status->account.bookName, name);
    QCOMPARE(status->account.user, user);
    // No fingerprint was given, so none may be recorded.
    QVERIFY(status->account.pinnedSha256.isEmpty());
    struct stat info
    {};
    QVERIFY(::stat(QFile::encodeName(SyncStatusFile::pathFor(m_file)).constData(), &info) == 0);
    // The mask drops the file type and keeps all permission bits: only the owner may read and
    // write the status.
    QCOMPARE(info.st_mode & 07777, 0600u);
    SecretStore store;
    QCOMPARE(store.read(keyOf(status->account)), std::optional<QString>(password));

    // The phone's card comes down, a row of the file goes up.
    QVERIFY(phone
                .put(bookPath + u"vom-telefon.vcf"_s,
                     CardPatch::fresh({u"Tom Tel"_s, u"0171 1"_s, {}, {}, {}}, u"tom"_s), true)
                .ok());
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The header row and one entry with just a name and a phone number; the set-up did not need
    // the file, the sync does.
    file.write("|Name|Telefon|Adresse|Geburtstag|info|\r\n1|Ida Ort|030 5||||\r\n");
    file.close();
    const Run sync = run({u"--sync"_s});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));
    // The whole output is compared. The phone's card is the one new entry in the file, and the
    // file's row the one new card on the server.
    QCOMPARE(sync.out, u"Abgeglichen mit dem Adressbuch „"_s + name +
                           u"“\n"
                           u"  in der Adressdatei: 1 neu, 0 geändert, 0 gelöscht\n"
                           u"  auf dem Server: 1 neu, 0 geändert, 0 gelöscht\n"_s);
    // The server and the file must both end up with the same two entries, counted here and in the
    // grid below.
    QCOMPARE(phone.list(bookPath).size(), 2);
    AddressGrid grid;
    AddressFile::LoadStringGridFromFile(grid, m_file);
    QCOMPARE(GridContacts::all(grid).size(), 2);
    // Searched after the sync, so it covers what both the set-up and the sync wrote.
    QCOMPARE(filesHolding(password), QStringList());

    const Run off = run({u"--sync-off"_s});
    QVERIFY2(off.exitCode == 0, qPrintable(off.err));
    QVERIFY(!QFile::exists(SyncStatusFile::pathFor(m_file)));
    QCOMPARE(store.read(keyOf(status->account)), std::nullopt);
    // Switching off removes the status and the password but must leave the user's addresses alone.
    QVERIFY(QFile::exists(m_file));
}

void TestCardDavCommand::setUpRefused_data()
{
    // The books the user has, how the set-up is made, and what it says.
    QTest::addColumn<QStringList>("books");
    // A keyword that setUpRefused turns into arguments, input or environment; "choose" is followed
    // by the book name to ask for. "plain" changes nothing, as having two books is reason enough
    // to refuse.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("message");

    const QStringList two{"privat=Privat", "arbeit=Arbeit"};
    QTest::newRow("several books, none chosen")
        << two << u"plain"_s
        << QStringList{"mehrere Adressbücher", "„Privat“", "„Arbeit“", "--address-book"};
    QTest::newRow("no book of that name")
        << two << u"choose Urlaub"_s << QStringList{"Kein Adressbuch namens „Urlaub“"};
    QTest::newRow("a wrong password")
        << two << u"wrong password"_s << QStringList{"Benutzername oder Passwort abgelehnt"};
    QTest::newRow("no secret store")
        << two << u"no secret store"_s
        << QStringList{"Kein Schlüsselbund erreichbar", "nie in einer Datei"};
    QTest::newRow("a redirect to another host") << two << u"redirect"_s << QStringList{"127.0.0.2"};
    QTest::newRow("a certificate nobody vouches for")
        << two << u"untrusted"_s
        << QStringList{"nicht vertrauenswürdig", "selbst signiert", "--trust-fingerprint"};
}

// Refused with a German message and a non-zero exit; no status, nothing in
// the keyring, the password in no file, and no credentials where they do
// not belong.
void TestCardDavCommand::setUpRefused()
{
    QFETCH(QStringList, books);
    QFETCH(QString, situation);
    QFETCH(QStringList, message);

    const QString user = newUser();
    const QString password = passwordOf(user);
    PhoneClient phone(m_server.url(), user, password);
    for (const QString& book : books)
        QVERIFY(phone
                    .makeBook(u'/' + user + u'/' + book.section(u'=', 0, 0) + u'/',
                              book.section(u'=', 1))
                    .ok());
    // The set-up goes through the proxy by default, so that the requests it made can be read
    // afterwards.
    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    RedirectServer redirect(u"127.0.0.2"_s);
    QVERIFY(redirect.isRunning());
    // Declared out here because the session has to outlive the run: its folder is searched for the
    // password further down.
    std::unique_ptr<KeyringSession> noStore;

    // The address stands at index 1, where the redirect and TLS cases replace it.
    QStringList arguments{u"--sync-setup"_s, proxy.url().toString(), user};
    QString input = password + u'\n';
    std::optional<QProcessEnvironment> environment;
    // "choose " has 7 characters, so "choose Urlaub" asks for "Urlaub".
    if (situation.startsWith(u"choose "_s))
        arguments << u"--address-book"_s << situation.sliced(7);
    if (situation == u"wrong password")
        input = u"falsch\n"_s;
    if (situation == u"redirect")
        arguments[1] = redirect.url().toString();
    if (situation == u"untrusted")
        arguments[1] = m_tls.url().toString();
    if (situation == u"no secret store") {
        noStore = std::make_unique<KeyringSession>(KeyringSession::BusWithoutSecrets);
        QVERIFY2(noStore->isRunning(), qPrintable(noStore->error()));
        environment = noStore->environment();
    }
    const Run setup = run(arguments, input, environment ? &*environment : nullptr);

    // Exactly 1, the program's own refusal; a crash would give -2 and a failed start -1.
    QCOMPARE(setup.exitCode, 1);
    for (const QString& part : message)
        QVERIFY2(setup.err.contains(part), qPrintable(setup.err));
    QVERIFY(setup.out.isEmpty());
    QVERIFY(!QFile::exists(SyncStatusFile::pathFor(m_file)));
    // Only the copied program may lie in the folder: no status, no address file and no leftover
    // temporary file, hidden or not.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"Ordalis"_s});
    SecretStore store;
    // The keys that a set-up through the proxy would have used, one for each book it could have
    // chosen.
    for (const QString& book : books)
        QCOMPARE(
            store.read(user + u'@' +
                       proxy.url(u'/' + user + u'/' + book.section(u'=', 0, 0) + u'/').toString()),
            std::nullopt);
    QCOMPARE(filesHolding(password, noStore ? QStringList{noStore->folder()} : QStringList()),
             QStringList());
    if (situation == u"wrong password") {
        // The well-known address (which the server redirects without asking
        // who it is), then the one request that the password fails.
        QStringList paths;
        for (const QJsonObject& request : proxy.requests())
            paths.append(request.value(u"path"_s).toString());
        QCOMPARE(paths, (QStringList{u"/.well-known/carddav"_s, u"/"_s}));
    }
    // The missing keyring has to be noticed before the first request, so the password is not sent
    // for a set-up that cannot finish.
    if (situation == u"no secret store")
        QCOMPARE(proxy.requests().size(), 0);
    if (situation == u"redirect") {
        // The first server must have been asked, or the empty list of the target would prove
        // nothing about the redirect.
        QVERIFY(!redirect.requests(u"redirector"_s).isEmpty());
        QCOMPARE(redirect.requests(u"target"_s).size(), 0);
    }
    // The message shows the fingerprint in the form --trust-fingerprint takes, as
    // pinnedCertificate passes it.
    if (situation == u"untrusted")
        QVERIFY(setup.err.contains(DavError::formatFingerprint(m_tls.certificateSha256())));
}

// The certificate the user chose to trust, and no other: its pin goes into
// the status, and every sync holds the server to it.
void TestCardDavCommand::pinnedCertificate()
{
    const QString user = newUser();
    const QString fingerprint = DavError::formatFingerprint(m_tls.certificateSha256());
    const Run setup = run(
        {u"--sync-setup"_s, m_tls.url().toString(), user, u"--trust-fingerprint"_s, fingerprint},
        passwordOf(user) + u'\n');
    QVERIFY2(setup.exitCode == 0, qPrintable(setup.err));
    std::optional<SyncStatus> status = SyncStatusFile::read(m_file);
    QVERIFY(status);
    // Given in display form, the fingerprint is stored as plain hex digits.
    QCOMPARE(status->account.pinnedSha256, QString::fromLatin1(m_tls.certificateSha256().toHex()));
    QVERIFY(status->account.bookUrl.startsWith(u"https://"_s));
    const Run sync = run({u"--sync"_s});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));

    // Another certificate at that address (the pin changed under the
    // server's feet) is refused, the file and status left alone.
    status->account.pinnedSha256 = QString(64, u'a');
    SyncStatusFile::write(m_file, *status);
    // Read after the changed pin is written, since that is the state the refused sync must leave.
    const QByteArray before = readAll(SyncStatusFile::pathFor(m_file));
    const Run refused = run({u"--sync"_s});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(u"nicht vertrauenswürdig"_s), qPrintable(refused.err));
    QCOMPARE(readAll(SyncStatusFile::pathFor(m_file)), before);
}

// The server no longer takes the stored password: one request, a German
// message on what to do, and the file and status as they were.
void TestCardDavCommand::passwordRefusedAtSync()
{
    const QString user = newUser();
    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    const Run setup =
        run({u"--sync-setup"_s, proxy.url().toString(), user}, passwordOf(user) + u'\n');
    QVERIFY2(setup.exitCode == 0, qPrintable(setup.err));
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("|Name|Telefon|Adresse|Geburtstag|info|\r\n1|Ida Ort|030 5||||\r\n");
    file.close();
    // This sync has to succeed first: it shows that account and file are in order, so the later
    // refusal can only come from the password.
    QCOMPARE(run({u"--sync"_s}).exitCode, 0);

    const std::optional<SyncStatus> status = SyncStatusFile::read(m_file);
    QVERIFY(status);
    // Replacing the stored password looks the same to the program as a server that has changed its
    // own, and the server stays as it is for the other tests.
    SecretStore().store(keyOf(status->account), u"veraltet"_s);
    const QByteArray fileBefore = readAll(m_file);
    const QByteArray statusBefore = readAll(SyncStatusFile::pathFor(m_file));
    // Forgets the requests of the set-up and the first sync, so that the count below is that of
    // the refused sync alone.
    proxy.clear();
    const Run sync = run({u"--sync"_s});
    QCOMPARE(sync.exitCode, 1);
    QVERIFY2(sync.err.contains(u"Benutzername oder Passwort abgelehnt"_s), qPrintable(sync.err));
    QVERIFY(sync.err.contains(u"--sync-setup"_s));
    // The refused password must not be repeated in the message.
    QVERIFY(!sync.err.contains(u"veraltet"_s));
    // One request means that the program did not try the refused password again.
    QCOMPARE(proxy.requests().size(), 1);
    QCOMPARE(readAll(m_file), fileBefore);
    QCOMPARE(readAll(SyncStatusFile::pathFor(m_file)), statusBefore);
}

// Gives the test process a QCoreApplication, so it needs no display of its own.
QTEST_GUILESS_MAIN(TestCardDavCommand)
#include "tst_carddavcommand.moc"
