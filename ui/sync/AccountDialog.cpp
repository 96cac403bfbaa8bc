/*
 * Runs the account dialog as a small state machine around one background job at a time. A search,
 * a set-up or a removal checks that the step is idle, copies its input, and hands begin() a job
 * that writes into a shared result. When the job ends, workDone() returns the step to idle and
 * reads either the error or that result. A successful search fills the book list, which opens the
 * way to the set-up. A successful set-up or removal records the change and its text and closes the
 * dialog, and run() passes both on to the window.
 */
#include "AccountDialog.h"

#include "DavError.h"
#include "MainWindow.h"
#include "SyncServers.h"
#include "SyncStatusFile.h"
#include "UserError.h"
#include "WindowPasswords.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Where the list item for a new book stands apart from those found.
constexpr int NewBook = -1;

// Rethrowing is the way to get at the type behind the pointer. The pointer must not be null, so
// callers test it first.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

QString hostOf(const QString& url)
{
    const QUrl parsed(url);
    return parsed.host().isEmpty() ? parsed.toLocalFile() : parsed.host();
}

} // namespace

AccountChange AccountDialog::run(MainWindow& window)
{
    AccountDialog dialog(window.addressFile(), &window.widget());
    dialog.exec();
    // A dialog closed without a change leaves the window's status line as it was.
    if (dialog.change() != AccountChange::None)
        window.setStatusText(dialog.outcome());
    return dialog.change();
}

AccountDialog::AccountDialog(const QString& addressFile, QWidget* parent)
    : QDialog(parent)
    , m_addressFile(addressFile)
{
    setObjectName(u"AccountDialog"_s);
    setWindowTitle(u"Konto für den Abgleich"_s);
    setAccessibleName(windowTitle());
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    m_current = new QLabel(this);
    m_current->setObjectName(u"Current"_s);
    m_current->setWordWrap(true);
    m_current->setAccessibleName(u"Eingerichtetes Konto"_s);
    layout->addWidget(m_current);
    buildForm();
    layout->addWidget(m_form);
    m_message = new QLabel(this);
    m_message->setObjectName(u"Message"_s);
    m_message->setWordWrap(true);
    m_message->setAccessibleName(u"Meldung"_s);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);
    buildButtons();
    connect(&m_work, &BackgroundWork::finished, this, &AccountDialog::workDone);

    // Read last, since say() and both views need the widgets built above. No status leads to the
    // form, a stored account to the view that removes it. A file that cannot be read leads there
    // too, with the reason in the message line, so that it can be removed.
    try {
        if (const std::optional<SyncStatus> status = SyncStatusFile::read(m_addressFile))
            m_existing = status->account;
    } catch (const UserError& error) {
        m_damaged = true;
        say(error.text());
    }
    if (m_existing || m_damaged)
        showExisting();
    else
        showForm();
}

AccountDialog::~AccountDialog() = default;

void AccountDialog::buildForm()
{
    m_form = new QWidget(this);
    auto* form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    // Takes the member pointer by reference and fills it in. The caption is returned because
    // addressEdited() rewords the password's. textEdited reports the user's typing only, not text
    // set by the program.
    auto row = [&](QLineEdit*& edit, const QString& name, const QString& label) {
        edit = new QLineEdit(m_form);
        edit->setObjectName(name);
        auto* caption = new QLabel(label, m_form);
        caption->setBuddy(edit);
        form->addRow(caption, edit);
        connect(edit, &QLineEdit::textEdited, this, &AccountDialog::addressEdited);
        return caption;
    };
    row(m_server, u"Server"_s, u"&Server oder Adressbuch:"_s);
    m_server->setAccessibleName(u"Server oder Adresse des Adressbuchs"_s);
    m_server->setPlaceholderText(u"https://dav.beispiel.de"_s);
    row(m_user, u"User"_s, u"&Benutzername:"_s);
    m_user->setAccessibleName(u"Benutzername"_s);
    m_passwordLabel = row(m_password, u"Password"_s, u"&Passwort:"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(u"Passwort"_s);
    auto* hint = new QLabel(u"Verlangt der Anbieter für andere Programme ein App-Passwort "
                            u"(etwa iCloud oder Fastmail), hier dieses eingeben."_s,
                            m_form);
    hint->setObjectName(u"PasswordHint"_s);
    hint->setWordWrap(true);
    hint->setAccessibleName(u"Hinweis zum Passwort"_s);
    form->addRow(QString(), hint);
    m_password->setAccessibleDescription(hint->text());

    m_books = new QListWidget(m_form);
    m_books->setObjectName(u"Books"_s);
    m_books->setAccessibleName(u"Adressbücher auf dem Server"_s);
    m_books->setMaximumHeight(120);
    m_booksLabel = new QLabel(u"&Adressbuch:"_s, m_form);
    m_booksLabel->setBuddy(m_books);
    form->addRow(m_booksLabel, m_books);
    connect(m_books, &QListWidget::itemSelectionChanged, this, &AccountDialog::enableControls);
    // Activating an item bypasses the button and its enabled state, so setUp() checks its
    // conditions itself.
    connect(m_books, &QListWidget::itemActivated, this, &AccountDialog::setUp);
}

void AccountDialog::buildButtons()
{
    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& name, const QString& text, const QString& spoken) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAccessibleName(spoken);
        // Push buttons in a dialog are auto-default otherwise and would take over the Enter key on
        // getting the focus. Here the default moves only where setDefault() puts it.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_remove = button(u"Remove"_s, u"Konto &entfernen"_s, u"Konto entfernen"_s);
    buttons->addStretch();
    m_search = button(u"Search"_s, u"Adressbücher &suchen"_s, u"Adressbücher suchen"_s);
    m_setUp = button(u"SetUp"_s, u"&Einrichten"_s, u"Einrichten"_s);
    m_cancel = button(u"Cancel"_s, u"Abbrechen"_s, u"Abbrechen"_s);
    // The cast holds because the constructor installs a QVBoxLayout before it calls this method.
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    connect(m_remove, &QPushButton::clicked, this, &AccountDialog::remove);
    connect(m_search, &QPushButton::clicked, this, &AccountDialog::discover);
    connect(m_setUp, &QPushButton::clicked, this, &AccountDialog::setUp);
    connect(m_cancel, &QPushButton::clicked, this, &AccountDialog::reject);
}

void AccountDialog::showExisting()
{
    m_form->hide();
    m_search->hide();
    m_setUp->hide();
    if (m_existing)
        m_current->setText(
            u"Abgeglichen wird mit dem Adressbuch „"_s + m_existing->bookName + u"“ ("_s +
            m_existing->bookUrl + u")"_s +
            (m_existing->user.isEmpty() ? QString() : u" als "_s + m_existing->user) +
            u".\nEntfernen nimmt das Konto und sein Passwort weg; die Adressdatei "
            u"bleibt, wie sie ist."_s);
    else
        m_current->setText(u"Entfernen löscht die beschädigte Abgleichsdatei; die Adressdatei "
                           u"bleibt, wie sie ist."_s);
    m_cancel->setText(u"Schließen"_s);
    m_cancel->setAccessibleName(u"Schließen"_s);
    m_remove->setDefault(true);
    m_remove->setFocus();
}

void AccountDialog::showForm()
{
    m_current->hide();
    m_remove->hide();
    m_booksLabel->hide();
    m_books->hide();
    m_search->setDefault(true);
    m_server->setFocus();
    enableControls();
}

// Runs for edits of the server, the user name and the password alike, so changing any of them
// calls for a new search. A fingerprint the user has accepted is kept here; discover() decides
// whether it still applies.
void AccountDialog::addressEdited()
{
    // The books found belong to what was searched with.
    m_found.reset();
    m_books->clear();
    m_books->hide();
    m_booksLabel->hide();
    const bool app = AccountSteps::asksForAppPassword(m_server->text());
    m_passwordLabel->setText(app ? u"&App-Passwort:"_s : u"&Passwort:"_s);
    m_password->setAccessibleName(app ? u"App-Passwort"_s : u"Passwort"_s);
    // The set-up button may have become the default after the last search; Enter has to search
    // again.
    m_search->setDefault(true);
    enableControls();
}

// Derives what can be used from the step, the search result and the selection, so it has to be
// called after each change to one of them. The cancel button is left out on purpose of the rule:
// it must work while a job runs.
void AccountDialog::enableControls()
{
    const bool idle = m_step == Step::Idle;
    // Locking the whole form during a job also keeps the password field as the job got it, which
    // workDone() relies on when it keeps the password for this run.
    m_form->setEnabled(idle);
    m_search->setEnabled(idle && !m_server->text().trimmed().isEmpty());
    m_setUp->setEnabled(idle && m_found && !m_books->selectedItems().isEmpty());
    m_remove->setEnabled(idle);
    if (m_setUp->isEnabled())
        m_setUp->setDefault(true);
}

void AccountDialog::say(const QString& text)
{
    m_message->setText(text);
}

// Uses the address of the last search, not the text now in the field, so a set-up goes where the
// books were found. The user name is trimmed; the password travels separately and is taken exactly
// as typed.
CardDavAccount::Request AccountDialog::request() const
{
    return {m_url, m_user->text().trimmed(), {}, m_fingerprint};
}

// Expects an idle dialog. The step is set before enableControls(), which locks the form by it, and
// the focus moves to the cancel button because the widget that had it may just have been disabled.
// The work runs in another thread, so it must hold copies or shared results and not touch the
// dialog.
void AccountDialog::begin(Step step, const QString& text, std::function<void()> work)
{
    m_step = step;
    say(text);
    enableControls();
    m_cancel->setFocus();
    m_work.start(std::move(work));
}

void AccountDialog::reject()
{
    // Esc and "Abbrechen" stop what runs; the next one closes.
    if (m_work.isRunning()) {
        // Only asks the job to stop. The dialog stays open until the job's end arrives in
        // workDone(), which also sets the step back to idle.
        m_work.stop();
        say(u"Wird abgebrochen …"_s);
        return;
    }
    QDialog::reject();
}

void AccountDialog::discover()
{
    if (m_step != Step::Idle)
        return;
    try {
        const QString url = AccountSteps::address(m_server->text());
        // Trust in a certificate holds for the address it was given for. The repeated search after
        // askTrust() has the same address and so keeps the fingerprint, while another server
        // starts without one.
        if (url != m_url)
            m_fingerprint.clear();
        m_url = url;
    } catch (const UserError& error) {
        say(error.text());
        m_server->setFocus();
        return;
    }
    m_found.reset();
    // Owned by the job and the dialog together, so the job can write to it whatever becomes of the
    // dialog's pointer.
    auto found = std::make_shared<AccountSteps::Found>();
    const CardDavAccount::Request asked = request();
    const QString password = m_password->text();
    begin(Step::Discovering, u"Adressbücher werden auf "_s + hostOf(m_url) + u" gesucht …"_s,
          [found, asked, password] { *found = AccountSteps::discover(asked, password); });
    // From here until workDone() the job may be writing to this object. Nothing may read its
    // contents before then; the step, which is not idle, keeps setUp() out.
    m_found = found;
}

void AccountDialog::setUp()
{
    if (m_step != Step::Idle || !m_found || m_books->selectedItems().isEmpty())
        return;
    // The item carries the book's position in the search result, or NewBook. For a folder the
    // number is not used as a position.
    const int index = m_books->selectedItems().first()->data(Qt::UserRole).toInt();
    std::optional<AddressBookInfo> book;
    // Without a book the job passes a null pointer, which is the case for a folder and for a new
    // book.
    if (index != NewBook && !m_found->folder)
        book = m_found->books.books.at(index);
    auto made = std::make_shared<SyncAccount>();
    m_made = made;
    const QString file = m_addressFile;
    const CardDavAccount::Request asked = request();
    const QString password = m_password->text();
    // The job gets its own copy of the result, so a later search or edit cannot change it
    // underneath. The book's pointer below likewise points into the job's own copy.
    const AccountSteps::Found found = *m_found;
    begin(Step::SettingUp, u"Das Konto wird eingerichtet …"_s,
          [made, file, asked, password, found, book] {
              *made = AccountSteps::setUp(file, asked, password, found, book ? &*book : nullptr,
                                          found.storeAnswers);
          });
}

void AccountDialog::remove()
{
    if (m_step != Step::Idle)
        return;
    auto removal = std::make_shared<AccountSetup::Removal>();
    m_removal = removal;
    const QString file = m_addressFile;
    begin(Step::Removing, u"Das Konto wird entfernt …"_s,
          [removal, file] { *removal = AccountSteps::remove(file); });
}

void AccountDialog::workDone()
{
    // The step goes back to idle before anything else: enableControls() unlocks by it, and
    // discoveryFailed() may call discover() again, which returns at once unless the dialog is
    // idle.
    const Step step = std::exchange(m_step, Step::Idle);
    const std::exception_ptr error = m_work.error();
    enableControls();
    switch (step) {
    case Step::Discovering:
        if (error)
            discoveryFailed(error);
        else
            discovered();
        return;
    case Step::SettingUp:
        // The dialog stays open with the fields and the books found, so the user can try again
        // without a new search.
        if (error) {
            say(errorText(error));
            return;
        }
        // Lets the next sync in this run find the password without asking the user.
        if (SyncServers::needsPassword(m_made->bookUrl))
            WindowPasswords::keepForThisRun(*m_made, m_password->text());
        // Set on success only and before accept(), since run() reads the change and the text as
        // soon as exec() returns.
        m_change = AccountChange::SetUp;
        m_outcome = u"Abgleich eingerichtet mit dem Adressbuch „"_s + m_made->bookName + u"“."_s;
        accept();
        return;
    case Step::Removing:
        if (error) {
            say(errorText(error));
            return;
        }
        // Only a removal that reports an account names one whose password can be forgotten; after
        // a damaged file there may be none.
        if (m_removal->was == AccountSetup::Removal::Was::Account)
            WindowPasswords::forget(m_removal->account);
        m_change = AccountChange::Removed;
        m_outcome = m_removal->was == AccountSetup::Removal::Was::Account
                        ? u"Abgleich mit „"_s + m_removal->account.bookName +
                              u"“ entfernt; die Adressdatei bleibt, wie sie ist."_s
                        : u"Abgleich entfernt."_s;
        if (!m_removal->passwordKept.isEmpty())
            m_outcome += u' ' + m_removal->passwordKept;
        accept();
        return;
    case Step::Idle:
        return;
    }
}

void AccountDialog::discoveryFailed(std::exception_ptr error)
{
    // The result object exists from the start of the search, even when that fails. Dropping it
    // makes setUp() return at once.
    m_found.reset();
    try {
        std::rethrow_exception(error);
    } catch (const DavError& e) {
        switch (e.kind()) {
        case DavError::Kind::Cancelled:
            say(u"Abgebrochen."_s);
            return;
        case DavError::Kind::UntrustedCertificate:
            // A yes puts the fingerprint into the next request and repeats the search, so a new
            // job is already under way when this returns. A no changes nothing that was stored.
            if (askTrust(e.fingerprint(), e.text())) {
                m_fingerprint = DavError::formatFingerprint(e.fingerprint());
                discover();
            } else {
                say(u"Dem Zertifikat wird nicht vertraut; nichts eingerichtet."_s);
            }
            return;
        case DavError::Kind::Unauthorized:
            say(e.text() + u" Bitte Benutzername und Passwort prüfen (bei manchen Anbietern ein "
                           u"App-Passwort)."_s);
            m_password->setFocus();
            // With the old password selected, typing replaces it.
            m_password->selectAll();
            return;
        default:
            say(e.text());
            return;
        }
    } catch (...) {
        say(errorText(error));
    }
}

// Cuts the text before its first " SHA-256", because the fingerprint gets a paragraph of its own:
// "Unbekannt. SHA-256: AB" leaves "Unbekannt.". Cancel is both the default and the escape button,
// so neither Enter nor Esc gives trust by accident; only a click on the trust button counts as
// yes.
bool AccountDialog::askTrust(const QByteArray& sha256, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    text.section(u" SHA-256"_s, 0, 0) +
                        u"\n\nSHA-256-Fingerabdruck des Zertifikats:\n"_s +
                        DavError::formatFingerprint(sha256) +
                        u"\n\nNur vertrauen, wenn es der Fingerabdruck Ihres Servers ist (beim "
                        u"Anbieter oder Administrator nachfragen)."_s,
                    QMessageBox::NoButton, this);
    box.setObjectName(u"CertificateQuestion"_s);
    QPushButton* trust = box.addButton(u"&Vertrauen"_s, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(u"Abbrechen"_s, QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == trust;
}

void AccountDialog::discovered()
{
    // Has to come first: the last note below depends on how many items the list received.
    fillBooks();
    if (m_found->folder) {
        say(QString());
        return;
    }
    QStringList notes;
    // Counts the server's books without the item for a new one. With no book and a new one on
    // offer, the user reads that there is none yet and finds that item selected.
    const int found = int(m_found->books.books.size());
    if (found == 0)
        notes << u"Auf dem Server gibt es noch kein Adressbuch."_s;
    else if (found > 1)
        notes << u"Bitte ein Adressbuch wählen."_s;
    if (!m_found->storeAnswers)
        notes << u"Kein Schlüsselbund erreichbar: Das Passwort wird nicht gespeichert und gilt "
                 u"nur, solange Ordalis offen ist; nach dem nächsten Start fragt Ordalis wieder "
                 u"danach."_s;
    // The list is empty only when no book was found and no new one can be offered either.
    if (m_books->count() == 0)
        notes << CardDavAccount::noPlaceForBook().text();
    say(notes.join(u' '));
}

void AccountDialog::fillBooks()
{
    m_books->clear();
    auto add = [&](const QString& text, int index, const QString& tip) {
        auto* item = new QListWidgetItem(text, m_books);
        item->setData(Qt::UserRole, index);
        item->setToolTip(tip);
    };
    if (m_found->folder) {
        add(m_found->folder->bookName, 0, m_found->folder->bookUrl);
    } else {
        const DiscoveryResult& found = m_found->books;
        for (int i = 0; i < found.books.size(); ++i)
            add(found.books[i].name(), i, found.books[i].href);
        // A new book is offered only when the search was not direct and named a home to put it in.
        // Three books with a home give four items numbered 0, 1, 2 and -1, none selected; one book
        // gives 0 and -1 with the first selected.
        if (!found.direct && !found.home.isEmpty())
            add(u"Neues Adressbuch „"_s + CardDavAccount::newBookName() + u"“ anlegen"_s, NewBook,
                found.home);
    }
    m_booksLabel->setVisible(m_books->count() > 0);
    m_books->setVisible(m_books->count() > 0);
    // One book found, or none and the new one: nothing to choose.
    if (m_books->count() > 0 && (m_found->folder || m_found->books.books.size() <= 1))
        m_books->setCurrentRow(0);
    // Called after the selection above is settled, so the set-up button is enabled and made the
    // default when a book has been preselected.
    enableControls();
    if (m_books->count() > 0)
        m_books->setFocus();
}
