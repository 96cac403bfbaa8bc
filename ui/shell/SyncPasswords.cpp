#include "SyncPasswords.h"

#include "BackgroundWork.h"
#include "PasswordQuestion.h"
#include "WindowPasswords.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <memory>

SyncWindow::PasswordSource SyncPasswords::over(QWidget& window)
{
    return [window = QPointer<QWidget>(&window)](const SyncAccount& account,
                                                 bool wrong) -> std::optional<QString> {
        if (wrong)
            WindowPasswords::forget(account);
        else if (std::optional<QString> password = known(account))
            return password;
        if (!window)
            return std::nullopt;
        return PasswordQuestion::ask(*window, account, wrong);
    };
}

// The secret store may wait for the user to unlock it: it is asked in a
// thread of its own while the window goes on painting. The user's keys
// wait until it has answered, since the sync that asks is half begun.
std::optional<QString> SyncPasswords::known(const SyncAccount& account)
{
    // A timer's sync that comes while the store is being asked finds no
    // password and says so; the sync that asked goes on.
    static bool asking = false;
    if (asking)
        return std::nullopt;
    asking = true;
    auto found = std::make_shared<std::optional<QString>>();
    BackgroundWork work;
    QEventLoop loop;
    QObject::connect(&work, &BackgroundWork::finished, &loop, &QEventLoop::quit);
    work.start([account, found] { *found = WindowPasswords::stored(account); });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    asking = false;
    return *found;
}
