/*
 * Shows a modal question for a password and, if wished, puts the answer into the secret store
 * before it closes. One BackgroundWork serves two steps in turn: the constructor starts the check
 * of the store, and accept() may later start the saving. storeChecked() hands the finished()
 * signal over from the first step to the second. While m_saving is set, the dialog can be neither
 * changed nor closed by the user.
 */
#include "PasswordQuestion.h"

#include "DesktopKeeper.h"
#include "UserError.h"
#include "WindowPasswords.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

std::optional<QString> PasswordQuestion::ask(QWidget& parent, const SyncAccount& account,
                                             bool wrong)
{
    PasswordQuestion question(account, wrong, &parent);
    if (question.exec() != QDialog::Accepted)
        return std::nullopt;
    // The field belongs to the dialog, which still exists here although it has closed.
    const QString password = question.m_password->text();
    // Done for each accepted answer, whether or not it also went into the secret store.
    WindowPasswords::keepForThisRun(account, password);
    return password;
}

PasswordQuestion::PasswordQuestion(const SyncAccount& account, bool wrong, QWidget* parent)
    : QDialog(parent)
    , m_account(account)
{
    setObjectName(u"PasswordQuestion"_s);
    setWindowTitle(u"Passwort für den Abgleich"_s);
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    const QString where = u"„"_s + account.bookName + u"“ auf "_s + QUrl(account.bookUrl).host();
    auto* text = new QLabel((wrong ? u"Der Server hat das Passwort abgelehnt. "_s : QString()) +
                                u"Bitte das Passwort von "_s + account.user + u" für "_s + where +
                                u" eingeben (verlangt der Anbieter ein App-Passwort, dieses):"_s,
                            this);
    text->setObjectName(u"Question"_s);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"Password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(u"Passwort"_s);
    m_password->setAccessibleDescription(text->text());
    text->setBuddy(m_password);
    layout->addWidget(m_password);
    m_store = new QCheckBox(u"Im &Schlüsselbund speichern"_s, this);
    m_store->setObjectName(u"Store"_s);
    m_store->setAccessibleName(u"Im Schlüsselbund speichern"_s);
    m_store->setChecked(true);
    // Ticked but hidden until storeChecked() knows that the store answers. accept() takes a hidden
    // box as "do not store", so the tick alone has no effect.
    m_store->hide();
    layout->addWidget(m_store);
    m_storeNote = new QLabel(this);
    m_storeNote->setObjectName(u"StoreNote"_s);
    m_storeNote->setWordWrap(true);
    m_storeNote->setAccessibleName(u"Schlüsselbund"_s);
    layout->addWidget(m_storeNote);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(u"Ok"_s);
    m_ok->setAccessibleName(u"OK"_s);
    QPushButton* cancel = buttons->addButton(u"Abbrechen"_s, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"Cancel"_s);
    cancel->setAccessibleName(u"Abbrechen"_s);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordQuestion::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PasswordQuestion::reject);
    connect(m_password, &QLineEdit::textChanged, this, &PasswordQuestion::enableControls);
    // The field starts empty and has sent no textChanged yet; this call is what disables OK at the
    // start.
    enableControls();

    connect(&m_work, &BackgroundWork::finished, this, &PasswordQuestion::storeChecked);
    m_storeNote->setText(u"Der Schlüsselbund wird gefragt …"_s);
    // The work captures nothing of the dialog, because it may still be running when the dialog is
    // gone.
    m_work.start([] { DesktopKeeper().check(); });
}

PasswordQuestion::~PasswordQuestion() = default;

void PasswordQuestion::enableControls()
{
    m_ok->setEnabled(!m_saving && !m_password->text().isEmpty());
    m_password->setEnabled(!m_saving);
    m_store->setEnabled(!m_saving);
}

void PasswordQuestion::storeChecked()
{
    // Each step has its own slot for the same signal. Were this one left connected, the end of the
    // saving would run storeChecked() as well.
    disconnect(&m_work, &BackgroundWork::finished, this, &PasswordQuestion::storeChecked);
    connect(&m_work, &BackgroundWork::finished, this, &PasswordQuestion::storeSaved);
    if (!m_work.error()) {
        m_storeNote->clear();
        m_store->show();
        return;
    }
    m_storeNote->setText(u"Kein Schlüsselbund erreichbar: Das Passwort gilt nur, solange Ordalis "
                         u"offen ist."_s);
}

void PasswordQuestion::accept()
{
    // The disabled button is not the only guard: a direct call of this slot with an empty field,
    // or during the saving, does nothing either.
    if (m_saving || m_password->text().isEmpty())
        return;
    // Since m_saving is false here, running work can only be the check of the store. The user need
    // not wait for it: the dialog closes and the password is not stored. This also keeps start()
    // from being called while other work runs.
    if (m_work.isRunning() || m_store->isHidden() || !m_store->isChecked()) {
        QDialog::accept();
        return;
    }
    m_saving = true;
    enableControls();
    m_storeNote->setText(u"Das Passwort wird im Schlüsselbund gespeichert …"_s);
    // Copies, so that the work touches no member of a dialog that may go before it ends.
    const SyncAccount account = m_account;
    const QString password = m_password->text();
    m_work.start([account, password] { DesktopKeeper().save(account, password); });
}

// Success closes the dialog. A failure leaves it open with the reason and the password still in
// the field, so that the user can go on without the store.
void PasswordQuestion::storeSaved()
{
    m_saving = false;
    enableControls();
    if (const std::exception_ptr error = m_work.error()) {
        try {
            std::rethrow_exception(error);
        } catch (const UserError& e) {
            m_storeNote->setText(e.text() + u" Mit „OK“ gilt das Passwort nur, solange Ordalis "
                                            u"offen ist."_s);
        } catch (...) {
            m_storeNote->setText(u"Das Passwort ließ sich nicht speichern."_s);
        }
        // With the box hidden, the next OK closes the dialog at once instead of trying the store
        // again.
        m_store->setChecked(false);
        m_store->hide();
        return;
    }
    // The base class directly: the box is still shown and ticked, so this class's accept() would
    // start the saving again.
    QDialog::accept();
}

// Escape and closing the window come here as well as "Abbrechen", so all of them are ignored
// during the saving.
void PasswordQuestion::reject()
{
    // A password on its way into the store is not left half-said.
    if (m_saving)
        return;
    QDialog::reject();
}
