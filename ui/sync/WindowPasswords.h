#pragma once

#include "SyncStatus.h"

#include <QString>

#include <optional>

// Where the window gets an account's password: what this run was told,
// else the desktop's secret store. Nothing of it goes into a file; what a
// run was told is gone when it ends. Safe to call from any thread.
class WindowPasswords final
{
public:
    WindowPasswords() = delete;

    // This run's memory, else the secret store (off the GUI thread is the
    // caller's business: it blocks), else nothing. After forget(), the
    // store's password is not taken again in this run.
    static std::optional<QString> stored(const SyncAccount& account);
    static void keepForThisRun(const SyncAccount& account, const QString& password);
    // After a 401: ask again. The secret store keeps its entry (a new
    // password stored replaces it), but this run does not use it any more.
    static void forget(const SyncAccount& account);
};
