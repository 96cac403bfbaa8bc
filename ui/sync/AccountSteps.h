#pragma once

#include "AccountSetup.h"
#include "AddressBookInfo.h"
#include "CardDavAccount.h"
#include "SyncStatus.h"

#include <QString>

#include <optional>

// What the account dialog asks of the server and the secret store, each
// step blocking (the dialog runs them in a thread of their own). No widget
// here: the dialog shows what they give and says what they throw.
class AccountSteps final
{
public:
    AccountSteps() = delete;

    // The address as typed, made one a sync can use: a bare host name is
    // taken as https://. Throws UserError (as the command line says it)
    // for one no sync can use.
    static QString address(const QString& typed);
    // Whether the provider behind the address as typed takes only an app
    // password for CardDAV, not the one of its web sign-in.
    static bool asksForAppPassword(const QString& typed);

    struct Found
    {
        // Whether the secret store answered; its German reason otherwise.
        bool storeAnswers = false;
        QString storeError;
        // For a folder of vCards: the account itself, nothing to choose.
        std::optional<SyncAccount> folder;
        DiscoveryResult books;
    };
    // Asks the secret store whether it answers, then finds the address
    // books behind `request.url` with the password (which the server thereby
    // checks). Throws DavError (an untrusted certificate among them, with
    // its fingerprint) or UserError.
    static Found discover(const CardDavAccount::Request& request, const QString& password);

    // Sets the account up for `addressFile` as the command line does: the
    // chosen book, or a new "Ordalis" where `book` is null; the password
    // into the secret store where `store`; the account into the status.
    static SyncAccount setUp(const QString& addressFile, const CardDavAccount::Request& request,
                             const QString& password, const Found& found,
                             const AddressBookInfo* book, bool store);

    // Takes the account of `addressFile` away, as --sync-off does.
    static AccountSetup::Removal remove(const QString& addressFile);
};
