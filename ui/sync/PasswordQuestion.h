#pragma once

#include "BackgroundWork.h"
#include "SyncStatus.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks once for the password of a sync account whose password the window
// does not have, or whose password the server refused (`wrong`). The
// answer is kept for this run (WindowPasswords); where the desktop's
// secret store answers (asked in a thread of its own while the question
// shows), "Im Schlüsselbund speichern" puts it there, too.
class PasswordQuestion final : public QDialog
{
    Q_OBJECT

public:
    // nullopt at "Abbrechen".
    static std::optional<QString> ask(QWidget& parent, const SyncAccount& account, bool wrong);

    PasswordQuestion(const SyncAccount& account, bool wrong, QWidget* parent);
    ~PasswordQuestion() override;

public Q_SLOTS:
    void accept() override;
    void reject() override;

private:
    void storeChecked();
    void storeSaved();
    void enableControls();

    SyncAccount m_account;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_store = nullptr;
    QLabel* m_storeNote = nullptr;
    QPushButton* m_ok = nullptr;
    BackgroundWork m_work;
    bool m_saving = false;
};
