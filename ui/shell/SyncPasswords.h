#pragma once

#include "SyncWindow.h"

class QWidget;

// Where the window's sync gets an account's password: what this run was
// told or the secret store holds (WindowPasswords), else the user
// (PasswordQuestion over `window`). A password the server refused is
// forgotten for this run, and the user is asked.
class SyncPasswords final
{
public:
    SyncPasswords() = delete;

    static SyncWindow::PasswordSource over(QWidget& window);

private:
    static std::optional<QString> known(const SyncAccount& account);
};
