#pragma once

#include "AccountSteps.h"
#include "BackgroundWork.h"

#include <QDialog>

#include <memory>

class MainWindow;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

enum class AccountChange
{
    None,
    SetUp,
    Removed,
};

// "Konto für den Abgleich": sets a sync account up for the window's
// address file (the server or a book's own address, user name, password,
// the book among those found or a new "Ordalis", a certificate the user
// chooses to trust) or takes the one there is away. It writes the account
// as the command line does; the password goes into the desktop's secret
// store, or, where none answers, is kept for this run only. The server and
// the store are asked in a thread of their own: the dialog answers all the
// while, and "Abbrechen" stops a request under way.
class AccountDialog final : public QDialog
{
    Q_OBJECT

public:
    // Shows the dialog over the window until the user is done; what changed
    // is then said in the window's status line, too.
    static AccountChange run(MainWindow& window);

    AccountDialog(const QString& addressFile, QWidget* parent);
    ~AccountDialog() override;

    AccountChange change() const { return m_change; }
    // What to say in the status line about the change.
    QString outcome() const { return m_outcome; }

public Q_SLOTS:
    void reject() override;

private:
    enum class Step
    {
        Idle,
        Discovering,
        SettingUp,
        Removing,
    };

    void buildForm();
    void buildButtons();
    void showExisting();
    void showForm();
    void addressEdited();
    void discover();
    void setUp();
    void remove();
    void workDone();
    void discovered();
    void discoveryFailed(std::exception_ptr error);
    void fillBooks();
    bool askTrust(const QByteArray& sha256, const QString& text);
    void say(const QString& text);
    void begin(Step step, const QString& text, std::function<void()> work);
    void enableControls();
    CardDavAccount::Request request() const;

    QString m_addressFile;
    AccountChange m_change = AccountChange::None;
    QString m_outcome;
    std::optional<SyncAccount> m_existing;
    bool m_damaged = false;

    QWidget* m_form = nullptr;
    QLabel* m_current = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_user = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_booksLabel = nullptr;
    QListWidget* m_books = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_setUp = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_cancel = nullptr;

    BackgroundWork m_work;
    Step m_step = Step::Idle;
    // The address the books were found at, and what with.
    QString m_url;
    QString m_fingerprint;
    std::shared_ptr<AccountSteps::Found> m_found;
    std::shared_ptr<SyncAccount> m_made;
    std::shared_ptr<AccountSetup::Removal> m_removal;
};
