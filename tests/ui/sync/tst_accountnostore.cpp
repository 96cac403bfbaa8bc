/*
 * Runs the account dialog and the password question in a session whose bus offers no secret store.
 * Both must say that the password lasts only while the program is open, and both must leave it in
 * WindowPasswords and in no file. The session is entered and the server started once, before the
 * two tests; each then uses an account of its own, so neither finds the other's password.
 */
#include "AccountFixture.h"
#include "DesktopKeeper.h"
#include "KeyringSession.h"
#include "PasswordQuestion.h"
#include "PhoneClient.h"
#include "RadicaleServer.h"
#include "SyncStatusFile.h"
#include "UserError.h"
#include "WindowFixture.h"
#include "WindowPasswords.h"

#include <QCheckBox>
#include <QTest>

using namespace Qt::StringLiterals;

// A desktop without a secret store: the account is set up all the same,
// the dialog says that its password is kept only while Ordalis is open,
// and it is then in this run's memory and in no file.
class TestAccountNoStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void setUpForThisRun();
    void askedForThisRun();

private:
    std::unique_ptr<KeyringSession> m_session;
    RadicaleServer m_server;
};

void TestAccountNoStore::initTestCase()
{
    m_session = std::make_unique<KeyringSession>(KeyringSession::BusWithoutSecrets);
    QVERIFY2(m_session->isRunning(), qPrintable(m_session->error()));
    m_session->enter();
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestAccountNoStore::setUpForThisRun()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Ordalis.tamru"_s);
    writeFile(file, HeaderLine + "1|Ida Ort|030 5||||\r\n");
    const QString user = m_server.user();
    const QString password = m_server.password();
    QVERIFY(PhoneClient(m_server.url(), user, password)
                .makeBook(u'/' + user + u"/kontakte/"_s, u"Kontakte"_s)
                .ok());

    AccountDriver driver(file);
    QVERIFY(driver.exposed());
    driver.fill(m_server.url().toString(), user, password);
    QVERIFY(driver.press(u"Search"_s));
    // Said after the search already, before the user decides to set the account up.
    QVERIFY2(driver.message().contains(u"Kein Schlüsselbund erreichbar"_s),
             qPrintable(driver.message()));
    QVERIFY(driver.message().contains(u"solange Ordalis offen ist"_s));
    QCOMPARE(driver.selected(), u"Kontakte"_s);
    QVERIFY(driver.press(u"SetUp"_s));
    QVERIFY2(!driver.dialog().isVisible(), qPrintable(driver.message()));
    QCOMPARE(driver.dialog().change(), AccountChange::SetUp);

    const std::optional<SyncStatus> status = SyncStatusFile::read(file);
    QVERIFY(status);
    QCOMPARE(status->account.bookUrl, m_server.url(u'/' + user + u"/kontakte/"_s).toString());
    QCOMPARE(WindowPasswords::stored(status->account), std::optional<QString>(password));
    // A store that can't be reached throws, whereas a reachable one without an entry gives
    // std::nullopt, so callers can tell the two apart.
    QVERIFY_THROWS_EXCEPTION(UserError, DesktopKeeper().load(status->account));
    QCOMPARE(filesHolding(password, {m_session->folder(), dir.path()}), QStringList());
}

void TestAccountNoStore::askedForThisRun()
{
    // Neither this user nor the book is made on the server; the account only gives the question
    // something to ask about.
    const SyncAccount account{m_server.url().toString(),
                              u"ben"_s,
                              m_server.url(u"/ben/privat/"_s).toString(),
                              u"Privat"_s,
                              {}};
    QWidget parent;
    parent.show();
    QString note;
    // Starts as true, so the check below fails if the callback never ran.
    bool offered = true;
    // Has to be polling before ask() is called, because ask() returns only once the dialog is
    // answered.
    ModalWhenReady answer(
        u"PasswordQuestion"_s,
        [](QWidget& dialog) {
            // The note gets this text only when the store has been found missing, so typing waits
            // for it.
            return dialog.findChild<QLabel*>(u"StoreNote"_s)->text().contains(u"Kein"_s);
        },
        [&](QWidget& dialog) {
            // The note and the box are read before "Ok" is clicked, while the dialog is still
            // open.
            note = dialog.findChild<QLabel*>(u"StoreNote"_s)->text();
            offered = dialog.findChild<QCheckBox*>(u"Store"_s)->isVisible();
            typeText(dialog.findChild<QLineEdit*>(u"Password"_s), u"Nur-heute-42"_s);
            QTest::mouseClick(dialog.findChild<QPushButton*>(u"Ok"_s), Qt::LeftButton);
        });
    QCOMPARE(PasswordQuestion::ask(parent, account, false),
             std::optional<QString>(u"Nur-heute-42"_s));
    QVERIFY(answer.seen());
    QVERIFY(!offered);
    QVERIFY2(note.contains(u"solange Ordalis offen ist"_s), qPrintable(note));
    // ask() itself keeps the password for this run; the test never stores it.
    QCOMPARE(WindowPasswords::stored(account), std::optional<QString>(u"Nur-heute-42"_s));
    QCOMPARE(filesHolding(u"Nur-heute-42"_s, {m_session->folder()}), QStringList());
}

QTEST_MAIN(TestAccountNoStore)
#include "tst_accountnostore.moc"
