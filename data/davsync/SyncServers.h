#pragma once

#include "RemoteBook.h"
#include "SyncStatus.h"

#include <QString>

#include <memory>

// The kinds of address book a sync can be set up with, chosen by the
// address given: a folder of vCard files (file:), a CardDAV server
// (http: to a loopback address, https:).
class SyncServers final
{
public:
    SyncServers() = delete;

    struct Setup
    {
        QString url;
        QString user;
        QString bookName;
        QString fingerprint;
    };

    // Whether an account at this address signs in with a password.
    static bool needsPassword(const QString& url);
    // Refuses, before any password is asked for, an address no sync can
    // use: none at all, plain http to another computer, options that do
    // not fit its kind. Throws UserError.
    static void checkAddress(const Setup& setup);
    // Finds the address book (creating one named "Ordalis" where there is
    // none) and checks the password with the server. Throws UserError.
    static SyncAccount setUp(const Setup& setup, const QString& password);
    // The address book of an account set up before. Throws UserError.
    static std::unique_ptr<RemoteBook> open(const SyncAccount& account, const QString& password);
};
