#pragma once

#include "SyncStatus.h"

#include <QString>

class PasswordKeeper;

// Setting a sync account up for an address file and taking it away again,
// the same whether the command line or the window's dialog asks: the
// password into its keeper, the account into the status beside the file,
// and never one without the other.
class AccountSetup final
{
public:
    AccountSetup() = delete;

    // Throws UserError where the address file has an account already,
    // naming it and `howToRemove`, or where its status cannot be read.
    static void refuseExisting(const QString& addressFile, const QString& howToRemove);

    // Keeps the password in `keeper` (null for an account without one, a
    // folder), then writes the account, with no state yet, as the status
    // beside the address file (0600). A status that cannot be written takes
    // the password out of the keeper again. Throws UserError or FileError;
    // nothing of the account stays then.
    static void record(const QString& addressFile, const SyncAccount& account,
                       PasswordKeeper* keeper, const QString& password);

    struct Removal
    {
        enum class Was
        {
            Nothing,
            Damaged, // a status that could not be read, removed all the same
            Account,
        };
        Was was = Was::Nothing;
        SyncAccount account;
        // Where the keeper could not take the password out: the sentence
        // saying where it stays, and why.
        QString passwordKept;
    };
    // Takes the account away: its password out of `keeper`, then the status
    // (wherever it lies); the address file stays as it is. A password the
    // keeper cannot remove stays where it was safe, and the account goes
    // all the same. Throws FileError where the status cannot be removed.
    static Removal remove(const QString& addressFile, PasswordKeeper& keeper);
};
