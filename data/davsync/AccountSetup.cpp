/*
 * Keeps an account's password and its status file in step, using nothing but the keeper and the
 * status file as state. Setting up stores the password first and the status second; taking away
 * follows the same order, since the status holds the account the keeper is asked about. Recording
 * does not look for an existing account, so the refusal check has to run before it.
 */
#include "AccountSetup.h"

#include "PasswordKeeper.h"
#include "SyncServers.h"
#include "SyncStatusFile.h"
#include "UserError.h"

using namespace Qt::StringLiterals;

void AccountSetup::refuseExisting(const QString& addressFile, const QString& howToRemove)
{
    if (const std::optional<SyncStatus> status = SyncStatusFile::read(addressFile))
        throw UserError(u"Für diese Adressdatei ist schon ein Abgleich eingerichtet, mit „"_s +
                        status->account.bookName + u"“ ("_s + status->account.bookUrl +
                        u"). Zuerst entfernen: "_s + howToRemove);
}

void AccountSetup::record(const QString& addressFile, const SyncAccount& account,
                          PasswordKeeper* keeper, const QString& password)
{
    if (keeper)
        keeper->save(account, password);
    // Catches every exception type, because the password is already stored by now; the rethrow
    // passes the original error on unchanged.
    try {
        SyncStatusFile::write(addressFile, SyncStatus{account, {}});
    } catch (...) {
        if (keeper)
            keeper->remove(account);
        throw;
    }
}

AccountSetup::Removal AccountSetup::remove(const QString& addressFile, PasswordKeeper& keeper)
{
    Removal removal;
    std::optional<SyncStatus> status;
    try {
        status = SyncStatusFile::read(addressFile);
    } catch (const UserError&) {
        // A damaged status is removed all the same: that is the way out.
        SyncStatusFile::remove(addressFile);
        // An unreadable status names no account, so the account stays default and the keeper is
        // not asked.
        removal.was = Removal::Was::Damaged;
        return removal;
    }
    if (!status)
        return removal;
    removal.was = Removal::Was::Account;
    removal.account = status->account;
    if (SyncServers::needsPassword(status->account.bookUrl)) {
        try {
            keeper.remove(status->account);
        } catch (const UserError& error) {
            // The account goes all the same; the password stays where it
            // was safe, in the secret store, for the user to remove there.
            removal.passwordKept = u"Das Passwort bleibt im Schlüsselbund (Eintrag „Ordalis“, "_s +
                                   status->account.user + u"): "_s + error.text();
        }
    }
    // Comes last, so an exception other than UserError from the keeper leaves the status in place.
    SyncStatusFile::remove(addressFile);
    return removal;
}
