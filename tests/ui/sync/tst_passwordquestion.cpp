#include "AccountFixture.h"
#include "DesktopKeeper.h"
#include "KeyringSession.h"
#include "PasswordQuestion.h"
#include "WindowPasswords.h"

#include <QCheckBox>
#include <QTest>

using namespace Qt::StringLiterals;

// Where the window's sync gets a password: what this run was told, else
// the keyring; asked once when neither has it, or after the server refused
// it, and stored in the keyring only where the user leaves that ticked.
class TestPasswordQuestion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void asked_data();
    void asked();
    void refusedPasswordNotTakenAgain();

private:
    std::unique_ptr<KeyringSession> m_session;
    int m_accounts = 0;
    SyncAccount newAccount()
    {
        return {u"http://127.0.0.1:5232/"_s,
                u"anna"_s,
                u"http://127.0.0.1:5232/anna/buch%1/"_s.arg(++m_accounts),
                u"Privat"_s,
                {}};
    }
};

void TestPasswordQuestion::initTestCase()
{
    m_session = std::make_unique<KeyringSession>();
    QVERIFY2(m_session->isRunning(), qPrintable(m_session->error()));
    m_session->enter();
}

void TestPasswordQuestion::asked_data()
{
    // Whether the server refused the last password, whether the user
    // leaves "Im Schlüsselbund speichern" ticked, and the button pressed.
    QTest::addColumn<bool>("wrong");
    QTest::addColumn<bool>("store");
    QTest::addColumn<QString>("button");

    QTest::newRow("first time, stored") << false << true << u"Ok"_s;
    QTest::newRow("refused before, stored") << true << true << u"Ok"_s;
    QTest::newRow("for this run only") << false << false << u"Ok"_s;
    QTest::newRow("Abbrechen") << true << true << u"Cancel"_s;
}

void TestPasswordQuestion::asked()
{
    QFETCH(bool, wrong);
    QFETCH(bool, store);
    QFETCH(QString, button);

    const SyncAccount account = newAccount();
    const QString password = u"Neu-Kennwort-Ü%1"_s.arg(m_accounts);
    QWidget parent;
    parent.show();
    QString question;
    bool hidden = false;
    ModalWhenReady answer(
        u"PasswordQuestion"_s,
        [](QWidget& dialog) { return dialog.findChild<QCheckBox*>(u"Store"_s)->isVisible(); },
        [&](QWidget& dialog) {
            question = dialog.findChild<QLabel*>(u"Question"_s)->text();
            auto* edit = dialog.findChild<QLineEdit*>(u"Password"_s);
            hidden = edit->echoMode() == QLineEdit::Password;
            typeText(edit, password);
            if (!store)
                QTest::mouseClick(dialog.findChild<QCheckBox*>(u"Store"_s), Qt::LeftButton);
            QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
        });
    const std::optional<QString> given = PasswordQuestion::ask(parent, account, wrong);
    QVERIFY(answer.seen());
    QVERIFY(hidden);
    QCOMPARE(question.contains(u"abgelehnt"_s), wrong);
    QVERIFY2(question.contains(u"„Privat“"_s) && question.contains(u"anna"_s),
             qPrintable(question));
    QVERIFY(!question.contains(password));

    if (button == u"Cancel") {
        QCOMPARE(given, std::nullopt);
        QCOMPARE(WindowPasswords::stored(account), std::nullopt);
        return;
    }
    QCOMPARE(given, std::optional<QString>(password));
    QCOMPARE(WindowPasswords::stored(account), std::optional<QString>(password));
    QCOMPARE(DesktopKeeper().load(account),
             store ? std::optional<QString>(password) : std::nullopt);
    QCOMPARE(filesHolding(password, {m_session->folder()}), QStringList());
}

// After a 401 the keyring's password is not taken again in this run; the
// entry stays in the keyring until a new one replaces it.
void TestPasswordQuestion::refusedPasswordNotTakenAgain()
{
    const SyncAccount account = newAccount();
    DesktopKeeper().save(account, u"veraltet"_s);
    QCOMPARE(WindowPasswords::stored(account), std::optional<QString>(u"veraltet"_s));
    WindowPasswords::forget(account);
    QCOMPARE(WindowPasswords::stored(account), std::nullopt);
    QCOMPARE(DesktopKeeper().load(account), std::optional<QString>(u"veraltet"_s));
    WindowPasswords::keepForThisRun(account, u"frisch"_s);
    QCOMPARE(WindowPasswords::stored(account), std::optional<QString>(u"frisch"_s));
    // Another account of the same user is another entry.
    QCOMPARE(WindowPasswords::stored(newAccount()), std::nullopt);
}

QTEST_MAIN(TestPasswordQuestion)
#include "tst_passwordquestion.moc"
