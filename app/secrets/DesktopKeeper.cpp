/*
 * Passes each call on to the secret store; saving, loading and removing build the entry's name the
 * same way, so they meet the same entry.
 */
#include "DesktopKeeper.h"

using namespace Qt::StringLiterals;

void DesktopKeeper::check()
{
    (void)m_store.read(u"Ordalis"_s);
}

void DesktopKeeper::save(const SyncAccount& account, const QString& password)
{
    m_store.store(entryName(account), password);
}

std::optional<QString> DesktopKeeper::load(const SyncAccount& account)
{
    return m_store.read(entryName(account));
}

void DesktopKeeper::remove(const SyncAccount& account)
{
    m_store.remove(entryName(account));
}
