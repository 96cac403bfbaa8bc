/*
 * Builds an entry name as user, at sign, book address.
 */
#include "PasswordKeeper.h"

QString PasswordKeeper::entryName(const SyncAccount& account)
{
    return account.user + u'@' + account.bookUrl;
}
