/*
 * Looks a password up in a memory shared by the whole process, then in the desktop's secret store.
 * keepForThisRun() and forget() each move an account's key between told and refused under one
 * mutex, so no key is in both. A refused key ends the lookup before the store is read.
 */
#include "WindowPasswords.h"

#include "DesktopKeeper.h"
#include "PasswordKeeper.h"
#include "UserError.h"

#include <QHash>
#include <QMutex>
#include <QSet>

namespace {

struct Memory
{
    QMutex mutex;
    QHash<QString, QString> told;
    // Accounts whose stored password the server refused in this run.
    QSet<QString> refused;
};

Memory& memory()
{
    static Memory instance;
    return instance;
}

} // namespace

std::optional<QString> WindowPasswords::stored(const SyncAccount& account)
{
    const QString key = PasswordKeeper::entryName(account);
    {
        Memory& m = memory();
        const QMutexLocker lock(&m.mutex);
        if (const auto told = m.told.constFind(key); told != m.told.cend())
            return *told;
        if (m.refused.contains(key))
            return std::nullopt;
    }
    // The lock is released by now, so a store that blocks holds up no other thread in
    // keepForThisRun() or forget().
    try {
        return DesktopKeeper().load(account);
    } catch (const UserError&) {
        // No secret store answers: then the password is asked for.
        return std::nullopt;
    }
}

void WindowPasswords::keepForThisRun(const SyncAccount& account, const QString& password)
{
    const QString key = PasswordKeeper::entryName(account);
    Memory& m = memory();
    const QMutexLocker lock(&m.mutex);
    m.told.insert(key, password);
    m.refused.remove(key);
}

void WindowPasswords::forget(const SyncAccount& account)
{
    const QString key = PasswordKeeper::entryName(account);
    Memory& m = memory();
    const QMutexLocker lock(&m.mutex);
    m.told.remove(key);
    m.refused.insert(key);
}
