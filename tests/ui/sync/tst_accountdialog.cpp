/*
 * Drives the account dialog through AccountDriver and compares what it leaves behind: the status
 * file, the keyring, the passwords in memory and the address file. One keyring session and two
 * servers, one plain and one https, are started once and shared by the tests. init() gives every
 * test and data row a new folder with a small address file, while newUser() supplies an unused
 * user name, since accounts on the servers and entries in the keyring outlast a single test. Tests
 * that end in a refusal check that no status was written.
 */
#include "AccountFixture.h"
#include "DavError.h"
#include "DavProxy.h"
#include "DesktopKeeper.h"
#include "KeyringSession.h"
#include "PhoneClient.h"
#include "RadicaleServer.h"
#include "RedirectServer.h"
#include "SecretStore.h"
#include "SyncStatusFile.h"
#include "WindowFixture.h"
#include "WindowPasswords.h"

#include <QElapsedTimer>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The account dialog against a real CardDAV server, with the password in a
// keyring of the suite's own desktop session: the book found, chosen or
// made is written as the command line writes it, a certificate is trusted
// only when the user says so, a refused set-up leaves nothing behind, the
// search can be stopped, and the same dialog takes the account away.
class TestAccountDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void setUp_data();
    void setUp();
    void folderOfCards();
    void untrustedCertificate_data();
    void untrustedCertificate();
    void refused_data();
    void refused();
    void searchStopped();
    void removed_data();
    void removed();
    void everyControlHasAName();
    void appPasswordWhereAsked_data();
    void appPasswordWhereAsked();

private:
    QString newUser();
    void makeBooks(const QString& user, const QStringList& books);
    QStringList filesWith(const QString& secret) const
    {
        // Covers both places the run can write to: the session's folder and the test's own.
        return filesHolding(secret, {m_session->folder(), m_dir->path()});
    }
    // Nothing of an account anywhere: no status, no keyring entry for any
    // of `books` at `server`, the password in no file.
    void nothingKept(const QUrl& server, const QString& user, const QStringList& books);

    std::unique_ptr<KeyringSession> m_session;
    RadicaleServer m_server;
    RadicaleServer m_tls{RadicaleServer::Tls};
    // Replaced by init() and dropped by cleanup(), so it is null between tests.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    // Counts on over the whole run and is not reset by init(); a repeated number would bring back
    // a user who already has books and a keyring entry.
    int m_users = 0;
};

namespace {

// Derived from the name, so tests can recompute it instead of storing it: "nutzer3" gives
// "Kennwort-nutzer3-Ä7ß". The letters beyond ASCII make the UTF-8 and Latin-1 forms differ, and
// filesHolding() looks for both.
QString passwordOf(const QString& user)
{
    return u"Kennwort-"_s + user + u"-Ä7ß"_s;
}

// The list entry that makes a new book. setUp() also relies on it standing last in the list.
const QString NewOrdalis = u"Neues Adressbuch „Ordalis“ anlegen"_s;

} // namespace

void TestAccountDialog::initTestCase()
{
    m_session = std::make_unique<KeyringSession>();
    QVERIFY2(m_session->isRunning(), qPrintable(m_session->error()));
    m_session->enter();
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QVERIFY2(m_tls.start(), qPrintable(m_tls.error()));
}

void TestAccountDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(u"Ordalis.tamru"_s);
    // One contact after the header, so a set-up that altered or emptied the file would show in a
    // comparison of its bytes.
    writeFile(m_file, HeaderLine + "1|Ida Ort|030 5||||\r\n");
}

void TestAccountDialog::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder and the address file in it.
    m_dir.reset();
}

QString TestAccountDialog::newUser()
{
    // Counts before use, so the first user is "nutzer1".
    const QString user = u"nutzer%1"_s.arg(++m_users);
    // The user is added to both servers, so a test can use either address with the same
    // credentials.
    m_server.addUser(user, passwordOf(user));
    m_tls.addUser(user, passwordOf(user));
    return user;
}

void TestAccountDialog::makeBooks(const QString& user, const QStringList& books)
{
    PhoneClient phone(m_server.url(), user, passwordOf(user));
    // "arbeit=Büro & Co" becomes the path "/nutzer1/arbeit/" with the name "Büro & Co". The name
    // is everything after the first "=", so it may hold another one. The books are made on the
    // plain server only.
    for (const QString& book : books)
        QVERIFY(phone
                    .makeBook(u'/' + user + u'/' + book.section(u'=', 0, 0) + u'/',
                              book.section(u'=', 1))
                    .ok());
}

void TestAccountDialog::nothingKept(const QUrl& server, const QString& user,
                                    const QStringList& books)
{
    QVERIFY(!QFile::exists(SyncStatusFile::pathFor(m_file)));
    SecretStore store;
    for (const QString& book : books) {
        // The path starts with a slash, so it replaces any path in `server` and keeps the scheme,
        // host and port.
        const QUrl url = server.resolved(QUrl(u'/' + user + u'/' + book + u'/'));
        // Entries are looked up by user, "@" and the full address of the book, so callers pass the
        // path the book would have had. std::nullopt means no entry, which an empty password would
        // not satisfy.
        QCOMPARE(store.read(user + u'@' + url.toString()), std::nullopt);
    }
    QCOMPARE(filesWith(passwordOf(user)), QStringList());
}

void TestAccountDialog::setUp_data()
{
    // The books the user has ("path=display name"), the address typed (a
    // path on the server), what the dialog lists and has chosen, what the
    // user clicks, and the book set up.
    QTest::addColumn<QStringList>("books");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("preselected");
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("name");

    // Not in alphabetical order, unlike the expected lists below, which match what setUp()
    // compares after sorting.
    const QStringList two{"privat=Privat", "arbeit=Büro & Co"};
    // A single book is chosen already, with no click needed, but the entry for a new one is still
    // offered.
    QTest::newRow("one book") << QStringList{"kontakte=Kontakte"} << "/"
                              << QStringList{"Kontakte", NewOrdalis} << "Kontakte" << QString()
                              << "kontakte"
                              << "Kontakte";
    QTest::newRow("none: Ordalis made")
        << QStringList() << "/" << QStringList{NewOrdalis} << NewOrdalis << QString() << "ordalis"
        << "Ordalis";
    // With several books none is chosen for the user, so the empty `preselected` also means that
    // "SetUp" stays disabled until the click.
    QTest::newRow("several, one chosen")
        << two << "/" << QStringList{"Büro & Co", "Privat", NewOrdalis} << QString() << "Büro & Co"
        << "arbeit"
        << "Büro & Co";
    QTest::newRow("several, a new one chosen")
        << two << "/" << QStringList{"Büro & Co", "Privat", NewOrdalis} << QString() << NewOrdalis
        << "ordalis"
        << "Ordalis";
    // USER stands for the user's name, which is known only once setUp() has made the user. The
    // address names one book, so the list holds that book alone, without the entry for a new one.
    QTest::newRow("an address book's own address")
        << two << "/USER/privat/" << QStringList{"Privat"} << "Privat" << QString() << "privat"
        << "Privat";
}

void TestAccountDialog::setUp()
{
    QFETCH(QStringList, books);
    QFETCH(QString, address);
    QFETCH(QStringList, listed);
    QFETCH(QString, preselected);
    QFETCH(QString, click);
    QFETCH(QString, chosen);
    QFETCH(QString, name);

    const QString user = newUser();
    const QString password = passwordOf(user);
    makeBooks(user, books);
    // Read before the dialog opens and compared at the end: setting up an account must not change
    // the address file.
    const QByteArray fileBefore = readFile(m_file);
    AccountDriver driver(m_file);
    QVERIFY(driver.exposed());
    QVERIFY(!driver.button(u"SetUp"_s)->isEnabled());
    driver.fill(m_server.url(QString(address).replace(u"USER"_s, user)).toString(), user, password);
    QVERIFY(driver.press(u"Search"_s));
    QVERIFY2(driver.books()->isVisible(), qPrintable(driver.message()));
    // Only the books are sorted, not a closing entry for a new one: "Privat", "Büro & Co", new
    // becomes "Büro & Co", "Privat", new. That entry's place at the end is therefore still
    // checked. In the row that expects no such entry the whole list is sorted.
    QStringList shown = driver.listed();
    // The server's order is its own.
    std::sort(shown.begin(), shown.end() - (listed.last() == NewOrdalis ? 1 : 0));
    QCOMPARE(shown, listed);
    QCOMPARE(driver.selected(), preselected);
    QCOMPARE(driver.button(u"SetUp"_s)->isEnabled(), !preselected.isEmpty());
    if (!click.isEmpty())
        QVERIFY(driver.choose(click));
    QVERIFY(!driver.message().contains(password));
    QVERIFY(driver.press(u"SetUp"_s));
    // press() also returns true when the dialog stays open and its search button is enabled again,
    // for instance after an error, so the closing needs a check of its own.
    QVERIFY2(!driver.dialog().isVisible(), qPrintable(driver.message()));
    QCOMPARE(driver.dialog().result(), int(QDialog::Accepted));
    QCOMPARE(driver.dialog().change(), AccountChange::SetUp);

    // As the command line writes it: the account, no state yet, 0600; the
    // password in the keyring and in this run's memory, in no file.
    const std::optional<SyncStatus> status = SyncStatusFile::read(m_file);
    QVERIFY(status);
    QCOMPARE(status->account.bookUrl, m_server.url(u'/' + user + u'/' + chosen + u'/').toString());
    QCOMPARE(status->account.bookName, name);
    QCOMPARE(status->account.user, user);
    QCOMPARE(status->account.serverUrl,
             m_server.url(QString(address).replace(u"USER"_s, user)).toString());
    QVERIFY(status->account.pinnedSha256.isEmpty());
    QVERIFY(status->states.empty());
    struct stat info
    {};
    QVERIFY(::stat(QFile::encodeName(SyncStatusFile::pathFor(m_file)).constData(), &info) == 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits: 0100600 becomes
    // 0600, and any further permission bit makes the comparison fail.
    QCOMPARE(info.st_mode & 07777, 0600u);
    // The account comes from the status file just read, so this also shows that what was written
    // is enough to find the password again.
    QCOMPARE(DesktopKeeper().load(status->account), std::optional<QString>(password));
    QCOMPARE(WindowPasswords::stored(status->account), std::optional<QString>(password));
    QCOMPARE(filesWith(password), QStringList());
    QCOMPARE(readFile(m_file), fileBefore);
    // The address file holds a contact, yet the book just made must list nothing: setting up alone
    // sends no cards.
    if (chosen == u"ordalis")
        QVERIFY(PhoneClient(m_server.url(), user, password)
                    .list(u'/' + user + u"/ordalis/"_s)
                    .isEmpty());
}

// A folder of vCard files is its own address book: nothing to search on a
// server, no password, nothing in the keyring.
void TestAccountDialog::folderOfCards()
{
    const QString folder = m_dir->filePath(u"Karten"_s);
    QVERIFY(QDir().mkpath(folder));
    AccountDriver driver(m_file);
    QVERIFY(driver.exposed());
    // Empty strings type no keys, so the user and password boxes stay as the dialog opened them.
    driver.fill(QUrl::fromLocalFile(folder).toString(), QString(), QString());
    QVERIFY(driver.press(u"Search"_s));
    // The folder's own name is the only entry, chosen already; no new book is offered here.
    QCOMPARE(driver.listed(), QStringList{u"Karten"_s});
    QCOMPARE(driver.selected(), u"Karten"_s);
    QVERIFY(driver.press(u"SetUp"_s));
    QVERIFY2(!driver.dialog().isVisible(), qPrintable(driver.message()));
    const std::optional<SyncStatus> status = SyncStatusFile::read(m_file);
    QVERIFY(status);
    QCOMPARE(status->account.bookUrl, QUrl::fromLocalFile(folder).toString());
    QCOMPARE(DesktopKeeper().load(status->account), std::nullopt);
}

void TestAccountDialog::untrustedCertificate_data()
{
    QTest::addColumn<QString>("answer");
    // The button's text including the "&" that marks its shortcut key.
    QTest::newRow("Vertrauen: set up, the certificate pinned") << u"&Vertrauen"_s;
    QTest::newRow("Abbrechen: nothing written") << u"Abbrechen"_s;
}

void TestAccountDialog::untrustedCertificate()
{
    QFETCH(QString, answer);
    const QString user = newUser();
    const QString password = passwordOf(user);
    // The https server's storage has no book for the user yet.
    AccountDriver driver(m_file);
    QVERIFY(driver.exposed());
    driver.fill(m_tls.url().toString(), user, password);
    // Has to exist before the click: the question is modal and press() waits for the dialog to
    // become idle, so nothing after press() could answer it in time.
    ModalAnswer question(u"CertificateQuestion"_s, answer);
    QVERIFY(driver.press(u"Search"_s));
    QVERIFY(question.seen());
    QVERIFY2(question.text().contains(DavError::formatFingerprint(m_tls.certificateSha256())),
             qPrintable(question.text()));
    QVERIFY(question.text().contains(u"nicht vertrauenswürdig"_s));
    // Neither Enter nor Escape may trust the certificate; that takes a choice of the other button.
    QCOMPARE(question.defaultButton(), u"Abbrechen"_s);
    QCOMPARE(question.escapeButton(), u"Abbrechen"_s);

    if (answer == u"Abbrechen") {
        QVERIFY(driver.dialog().isVisible());
        QVERIFY(driver.message().contains(u"nicht vertraut"_s));
        QVERIFY(!driver.button(u"SetUp"_s)->isEnabled());
        // "ordalis" is the path the new book would have had if the user had gone on.
        nothingKept(m_tls.url(), user, {u"ordalis"_s});
        return;
    }
    // The user has no book on this server, so the entry for a new one is chosen without a click.
    QCOMPARE(driver.selected(), NewOrdalis);
    QVERIFY(driver.press(u"SetUp"_s));
    QVERIFY2(!driver.dialog().isVisible(), qPrintable(driver.message()));
    const std::optional<SyncStatus> status = SyncStatusFile::read(m_file);
    QVERIFY(status);
    // Stored as plain lower-case hex, 64 digits for the 32 bytes, unlike the fingerprint formatted
    // for the question.
    QCOMPARE(status->account.pinnedSha256, QString::fromLatin1(m_tls.certificateSha256().toHex()));
    QCOMPARE(status->account.bookUrl, m_tls.url(u'/' + user + u"/ordalis/"_s).toString());
    QCOMPARE(DesktopKeeper().load(status->account), std::optional<QString>(password));
}

void TestAccountDialog::refused_data()
{
    // How the set-up goes wrong, and what the dialog says.
    QTest::addColumn<QString>("situation");
    // A part of the message, not the whole of it. The redirect row looks for the host the redirect
    // leads to.
    QTest::addColumn<QString>("said");
    QTest::newRow("a wrong password")
        << u"wrong password"_s << u"Benutzername oder Passwort abgelehnt"_s;
    QTest::newRow("a redirect to another host") << u"redirect"_s << u"127.0.0.2"_s;
    QTest::newRow("plain http to another computer") << u"http elsewhere"_s << u"https://"_s;
    QTest::newRow("no server there") << u"gone"_s << u"nicht erreichbar"_s;
}

// Said in the dialog, which stays open for another try; nothing written,
// nothing in the keyring, and no credentials where they do not belong.
void TestAccountDialog::refused()
{
    QFETCH(QString, situation);
    QFETCH(QString, said);
    const QString user = newUser();
    const QString password = passwordOf(user);
    makeBooks(user, {u"kontakte=Kontakte"_s});
    // Stands in front of the plain server and records requests, so that they can be counted below.
    // It and the redirecting server run in every row; only the address typed decides which one is
    // used.
    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    RedirectServer redirect(u"127.0.0.2"_s);
    QVERIFY(redirect.isRunning());
    QUrl address = proxy.url();
    if (situation == u"redirect")
        address = redirect.url();
    if (situation == u"http elsewhere")
        address = QUrl(u"http://dav.beispiel.de/"_s);
    // This server is never started and is destroyed at the end of the block, so only its address
    // is left, with no server of the test behind it.
    if (situation == u"gone") {
        RadicaleServer gone;
        address = gone.url();
    }

    AccountDriver driver(m_file);
    QVERIFY(driver.exposed());
    driver.fill(address.toString(), user,
                situation == u"wrong password" ? u"falsch-Ö1"_s : password);
    QVERIFY(driver.press(u"Search"_s));
    QVERIFY2(driver.message().contains(said), qPrintable(driver.message()));
    QVERIFY(driver.dialog().isVisible());
    QVERIFY(!driver.books()->isVisible());
    QVERIFY(!driver.button(u"SetUp"_s)->isEnabled());
    // The keyring is searched under the address that was typed, where the book's entry would have
    // been. In the wrong-password row this comes before the retry, so it describes the refused
    // attempt alone.
    nothingKept(address, user, {u"kontakte"_s});
    if (situation == u"wrong password") {
        QVERIFY(driver.message().contains(u"App-Passwort"_s));
        // The user can type the correction straight away, without clicking into the box.
        QCOMPARE(QApplication::focusWidget(), driver.edit(u"Password"_s));
        // The well-known address, then the one request the password fails.
        QCOMPARE(proxy.requests().size(), 2);
        // Corrected, the same dialog goes on.
        driver.edit(u"Password"_s)->clear();
        // typeText() adds to what a box holds, so the wrong password had to be cleared first.
        typeText(driver.edit(u"Password"_s), password);
        QVERIFY(driver.press(u"Search"_s));
        QCOMPARE(driver.selected(), u"Kontakte"_s);
    }
    if (situation == u"redirect") {
        // Shows that the dialog did reach the redirecting server; without this, no requests at the
        // target could also mean that nothing was sent.
        QVERIFY(!redirect.requests(u"redirector"_s).isEmpty());
        QCOMPARE(redirect.requests(u"target"_s).size(), 0);
    }
}

// A server that never answers: the dialog still answers, and "Abbrechen"
// ends the request at once, leaving the dialog open and nothing written.
void TestAccountDialog::searchStopped()
{
    const QString user = newUser();
    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    proxy.set(u"hang"_s);
    AccountDriver driver(m_file);
    QVERIFY(driver.exposed());
    driver.fill(proxy.url().toString(), user, passwordOf(user));
    // A plain click instead of press(), which would wait up to 20 seconds for the search button
    // while the proxy holds the request.
    QTest::mouseClick(driver.button(u"Search"_s), Qt::LeftButton);
    QVERIFY(driver.message().contains(u"gesucht"_s));
    // Waits until the request has reached the proxy, so that the cancelling below meets one under
    // way and not one still to be sent.
    QTRY_VERIFY(!proxy.requests().isEmpty());
    QVERIFY(!driver.button(u"Search"_s)->isEnabled());
    QVERIFY(!driver.edit(u"Server"_s)->isEnabled());

    // The proxy gives no answer, so a search button enabled again within 5 seconds of the click
    // shows that cancelling ended the wait, not a reply.
    QElapsedTimer stopping;
    stopping.start();
    QTest::mouseClick(driver.button(u"Cancel"_s), Qt::LeftButton);
    QTRY_VERIFY(driver.button(u"Search"_s)->isEnabled());
    QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(driver.message(), u"Abgebrochen."_s);
    QVERIFY(driver.dialog().isVisible());
    QVERIFY(!QFile::exists(SyncStatusFile::pathFor(m_file)));
    // The next "Abbrechen" closes it.
    QTest::mouseClick(driver.button(u"Cancel"_s), Qt::LeftButton);
    QVERIFY(!driver.dialog().isVisible());
    QCOMPARE(driver.dialog().change(), AccountChange::None);
}

void TestAccountDialog::removed_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("an account") << false;
    QTest::newRow("a damaged status") << true;
}

// Through the window, as --sync-off: the password out of the keyring and
// this run's memory, the status gone, the address file as it was, and the
// status line says so.
void TestAccountDialog::removed()
{
    QFETCH(bool, damaged);
    const QString user = newUser();
    makeBooks(user, {u"kontakte=Kontakte"_s});
    // No certificate pin, since the server is plain http.
    const SyncAccount account{m_server.url().toString(), user,
                              m_server.url(u'/' + user + u"/kontakte/"_s).toString(), u"Kontakte"_s,
                              QString()};
    DesktopKeeper keeper;
    // Sets the account up without the dialog, so that the test is about the removal. The memory of
    // this run is filled separately on the next line.
    AccountSetup::record(m_file, account, &keeper, passwordOf(user));
    WindowPasswords::keepForThisRun(account, passwordOf(user));
    // Done after the account was recorded, so the file exists but can no longer be read as a
    // status.
    if (damaged)
        writeFile(SyncStatusFile::pathFor(m_file), "kaputt\n");
    const QByteArray fileBefore = readFile(m_file);

    AccountChange change = AccountChange::None;
    QString said;
    {
        Windows windows(m_file);
        QVERIFY(windows.show());
        // Installed before run(), which does not return until the modal dialog has closed. The
        // callback copies the label's text while the dialog is still there.
        ModalAnswer dialog(u"AccountDialog"_s, u"Konto &entfernen"_s, [&] {
            auto* current = QApplication::activeModalWidget()->findChild<QLabel*>(u"Current"_s);
            said = current->text();
        });
        change = AccountDialog::run(windows.main());
        QVERIFY(dialog.seen());
        // Checked inside the block, while the windows exist. A damaged status cannot supply the
        // book's name, so that message goes without it.
        QCOMPARE(windows.main().statusText(), damaged ? u"Abgleich entfernt."_s
                                                      : u"Abgleich mit „Kontakte“ entfernt; die "
                                                        u"Adressdatei bleibt, wie sie ist."_s);
    }
    QCOMPARE(change, AccountChange::Removed);
    QVERIFY2(said.contains(damaged ? u"beschädigt"_s : u"„Kontakte“"_s), qPrintable(said));
    QVERIFY(!QFile::exists(SyncStatusFile::pathFor(m_file)));
    QCOMPARE(readFile(m_file), fileBefore);
    // The overwritten status no longer says whose account it was, so the password is checked for
    // the intact row only.
    if (!damaged) {
        QCOMPARE(DesktopKeeper().load(account), std::nullopt);
        QCOMPARE(WindowPasswords::stored(account), std::nullopt);
    }
}

// What a screen reader hears: every control of both faces of the dialog
// has a name, and the password never shows.
void TestAccountDialog::everyControlHasAName()
{
    const QString user = newUser();
    makeBooks(user, {u"kontakte=Kontakte"_s});
    AccountDriver form(m_file);
    QVERIFY(form.exposed());
    form.fill(m_server.url().toString(), user, passwordOf(user));
    QVERIFY(form.press(u"Search"_s));
    QVERIFY(form.books()->isVisible());
    // Checked after typing, so the box holds a password at this point.
    QCOMPARE(form.edit(u"Password"_s)->echoMode(), QLineEdit::Password);
    QVERIFY(form.press(u"SetUp"_s));
    // Opened on the same file after the set-up above, so this dialog finds an account and shows
    // its other face, the one with "Remove".
    AccountDriver existing(m_file);
    QVERIFY(existing.exposed());
    QVERIFY(existing.button(u"Remove"_s)->isVisible());

    for (AccountDriver* driver : {&form, &existing}) {
        // The first dialog closed itself on set-up and is shown again before its controls are
        // looked at.
        driver->dialog().show();
        for (QWidget* control : driver->dialog().findChildren<QWidget*>()) {
            // Looks at controls that can take the focus on the face now in use; isVisibleTo()
            // leaves out those hidden within the dialog. Scroll bars and the inner widgets of the
            // book list are parts of other controls and need no name of their own.
            if (control->isVisibleTo(&driver->dialog()) && control->focusPolicy() != Qt::NoFocus &&
                !control->inherits("QScrollBar") && control->parentWidget() != driver->books())
                QVERIFY2(
                    !control->accessibleName().isEmpty(),
                    qPrintable(control->metaObject()->className() + u' ' + control->objectName()));
        }
    }
}

void TestAccountDialog::appPasswordWhereAsked_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("asked");
    QTest::newRow("iCloud") << u"https://contacts.icloud.com"_s << u"App-Passwort"_s;
    // The scheme is left out, so the provider has to be recognised from the bare host and path.
    QTest::newRow("Fastmail, typed without https://")
        << u"carddav.fastmail.com/dav/"_s << u"App-Passwort"_s;
    QTest::newRow("a server of one's own") << u"https://dav.beispiel.de"_s << u"Passwort"_s;
    // "contacts.icloud.com" ends in the provider's domain, while this host only begins with it; a
    // search for the text anywhere in the address would wrongly match.
    QTest::newRow("a look-alike host") << u"https://icloud.com.beispiel.de"_s << u"Passwort"_s;
}

// The password box asks for an app password where the provider takes no
// other, in what it shows and what a screen reader hears.
void TestAccountDialog::appPasswordWhereAsked()
{
    QFETCH(QString, address);
    QFETCH(QString, asked);
    AccountDriver driver(m_file);
    QVERIFY(driver.exposed());
    // No search is started: the caption has to follow from the typed address alone.
    typeText(driver.edit(u"Server"_s), address);
    QCOMPARE(driver.edit(u"Password"_s)->accessibleName(), asked);
    bool labelled = false;
    // The caption is found by its buddy, the link that ties a label to its box, and compared
    // without the "&" of its shortcut key. If no label has the password box as buddy, `labelled`
    // stays false and the test fails.
    for (QLabel* caption : driver.dialog().findChildren<QLabel*>()) {
        if (caption->buddy() == driver.edit(u"Password"_s))
            labelled = caption->text().remove(u'&') == asked + u':';
    }
    QVERIFY(labelled);
}

QTEST_MAIN(TestAccountDialog)
#include "tst_accountdialog.moc"
