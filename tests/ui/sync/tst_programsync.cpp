#include "AccountSetup.h"
#include "DesktopKeeper.h"
#include "KeyringSession.h"
#include "PhoneClient.h"
#include "RadicaleServer.h"
#include "SyncStatusFile.h"
#include "SyncWindow.h"
#include "Unit1.h"
#include "WindowFixture.h"
#include "WindowPasswords.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString passwordOf(const QString& user)
{
    return u"Kennwort-"_s + user + u"-Ä7ß"_s;
}

// Answers every password question that comes up while it lives: types
// `typed` and presses "OK", or presses "Abbrechen" where it is empty.
class PasswordAnswers final : public QObject
{
public:
    explicit PasswordAnswers(const QString& typed)
        : m_typed(typed)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == m_last || modal->objectName() != u"PasswordQuestion")
                return;
            m_last = modal;
            ++m_asked;
            if (m_typed.isEmpty()) {
                modal->findChild<QPushButton*>(u"Cancel"_s)->click();
                return;
            }
            QTest::keyClicks(modal->findChild<QLineEdit*>(u"Password"_s), m_typed);
            modal->findChild<QPushButton*>(u"Ok"_s)->click();
        });
        m_poll.start(10);
    }
    int asked() const { return m_asked; }

private:
    QString m_typed;
    QTimer m_poll;
    QPointer<QWidget> m_last;
    int m_asked = 0;
};

} // namespace

// The program's window with its sync wired as the program wires it, in a
// desktop session with a keyring, against a real Radicale: Ctrl+Shift+K's
// dialog sets an account up and the window syncs at once, or removes it
// and the window syncs no more; the password
// comes from the keyring, or from the user, asked once, where the keyring
// has none or the server refuses it.
class TestProgramSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void accountKeySetsUpAndSyncs();
    void accountKeyRemoves();
    void password_data();
    void password();

private:
    // A user of the server of its own, so that what this run keeps of one
    // test's password is no other's; the book "kontakte" holds Bert's card.
    QString newUser();
    QUrl bookOf(const QString& user) const { return m_server.url(u'/' + user + u"/kontakte/"_s); }

    std::unique_ptr<KeyringSession> m_session;
    RadicaleServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    int m_users = 0;
};

void TestProgramSync::initTestCase()
{
    m_session = std::make_unique<KeyringSession>();
    QVERIFY2(m_session->isRunning(), qPrintable(m_session->error()));
    m_session->enter();
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestProgramSync::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(u"Ordalis.tamru"_s);
    writeFile(m_file, HeaderLine + "1|Anna Adler|030 1||||\r\n");
}

void TestProgramSync::cleanup()
{
    m_dir.reset();
}

QString TestProgramSync::newUser()
{
    const QString user = u"nutzer%1"_s.arg(++m_users);
    m_server.addUser(user, passwordOf(user));
    PhoneClient phone(m_server.url(), user, passwordOf(user));
    if (!phone.makeBook(bookOf(user).path(), u"Kontakte"_s).ok())
        return {};
    const QByteArray bert = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bert-1\r\nFN:Bert Berg\r\n"
                            "N:Berg;Bert;;;\r\nTEL:0171 111\r\nEND:VCARD\r\n";
    if (!phone.put(bookOf(user).path() + u"bert.vcf"_s, bert, true).ok())
        return {};
    return user;
}

void TestProgramSync::accountKeySetsUpAndSyncs()
{
    const QString user = newUser();
    QVERIFY(!user.isEmpty());
    Windows windows(m_file);
    QVERIFY(windows.show());
    QSignalSpy ended(&windows.sync(), &SyncWindow::syncEnded);
    ModalAnswer dialog(u"AccountDialog"_s, u"&Einrichten"_s, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QTest::keyClicks(modal->findChild<QLineEdit*>(u"Server"_s), m_server.url().toString());
        QTest::keyClicks(modal->findChild<QLineEdit*>(u"User"_s), user);
        QTest::keyClicks(modal->findChild<QLineEdit*>(u"Password"_s), passwordOf(user));
        auto* search = modal->findChild<QPushButton*>(u"Search"_s);
        search->click();
        QVERIFY(QTest::qWaitFor([&] { return search->isEnabled(); }, 20000));
    });
    QTest::keyClick(&windows.main(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(dialog.seen());
    const std::optional<SyncStatus> status = SyncStatusFile::read(m_file);
    QVERIFY(status);
    QCOMPARE(status->account.bookUrl, bookOf(user).toString());
    // The window syncs at once with the new account.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QVERIFY2(windows.main().statusText().startsWith(u"Abgeglichen "_s),
             qPrintable(windows.main().statusText()));
    QCOMPARE(windows.grid().Cells(1, 2), u"Bert Berg"_s);
    QVERIFY(readFile(m_file).contains("|Bert Berg|0171 111|"));
    PhoneClient phone(m_server.url(), user, passwordOf(user));
    QCOMPARE(phone.list(bookOf(user).path()).size(), 2);
}

void TestProgramSync::accountKeyRemoves()
{
    const QString user = newUser();
    QVERIFY(!user.isEmpty());
    const SyncAccount account{m_server.url().toString(), user, bookOf(user).toString(),
                              u"Kontakte"_s, QString()};
    DesktopKeeper keeper;
    AccountSetup::record(m_file, account, &keeper, passwordOf(user));
    Windows windows(m_file);
    QSignalSpy ended(&windows.sync(), &SyncWindow::syncEnded);
    QVERIFY(windows.show());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    {
        ModalAnswer dialog(u"AccountDialog"_s, u"Konto &entfernen"_s);
        QTest::keyClick(&windows.main(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(dialog.seen());
    }
    QVERIFY(!QFile::exists(SyncStatusFile::pathFor(m_file)));
    QCOMPARE(DesktopKeeper().load(account), std::nullopt);
    // The window syncs no more (a sync would find no password and ask),
    // and "Ja" writes no account back.
    PasswordAnswers answers{QString()};
    windows.main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&windows.main()));
    QTest::keyClick(&windows.main(), Qt::Key_F5);
    QVERIFY(!QTest::qWaitFor([&] { return ended.size() > 1; }, 2000));
    QCOMPARE(answers.asked(), 0);
    windows.grid().setCells(2, 1, u"030 9"_s);
    ModalAnswer save(u"SaveQuestion"_s, u"&Ja"_s);
    QVERIFY(windows.main().close());
    QVERIFY(readFile(m_file).contains("|Anna Adler|030 9|"));
    QVERIFY(!QFile::exists(SyncStatusFile::pathFor(m_file)));
}

void TestProgramSync::password_data()
{
    // The password in the keyring (none: empty), what the user types when
    // asked (empty: "Abbrechen"), how often the user is asked, and whether
    // the window synced.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("synced");

    QTest::newRow("the keyring's, taken") << "RIGHT" << QString() << 0 << true;
    QTest::newRow("none in the keyring: asked, the right one typed")
        << QString() << "RIGHT" << 1 << true;
    QTest::newRow("none in the keyring: asked, cancelled") << QString() << QString() << 1 << false;
    QTest::newRow("the keyring's refused: asked once, the right one typed") << "altes Passwort"
                                                                            << "RIGHT" << 1 << true;
    QTest::newRow("the keyring's refused: asked once, a wrong one typed")
        << "altes Passwort"
        << "auch falsch" << 1 << false;
}

void TestProgramSync::password()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(int, asked);
    QFETCH(bool, synced);

    const QString user = newUser();
    QVERIFY(!user.isEmpty());
    stored.replace(u"RIGHT"_s, passwordOf(user));
    typed.replace(u"RIGHT"_s, passwordOf(user));
    const SyncAccount account{m_server.url().toString(), user, bookOf(user).toString(),
                              u"Kontakte"_s, QString()};
    DesktopKeeper keeper;
    AccountSetup::record(m_file, account, stored.isEmpty() ? nullptr : &keeper, stored);

    PasswordAnswers answers(typed);
    Windows windows(m_file);
    QSignalSpy ended(&windows.sync(), &SyncWindow::syncEnded);
    QVERIFY(windows.show());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(answers.asked(), asked);
    const QString said = windows.main().statusText();
    QVERIFY2(said.startsWith(synced ? u"Abgeglichen "_s : u"Abgleich: "_s), qPrintable(said));
    const AddressGrid& grid = windows.grid();
    QCOMPARE(grid.RowCount() > 2 && grid.Cells(1, 2) == u"Bert Berg"_s, synced);
    // What was typed and taken is what this run uses from now on.
    if (synced)
        QCOMPARE(WindowPasswords::stored(account), passwordOf(user));
}

QTEST_MAIN(TestProgramSync)
#include "tst_programsync.moc"
