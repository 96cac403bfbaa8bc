#pragma once

#include "AddressBookInfo.h"
#include "SyncStatus.h"
#include "UserError.h"

#include <QString>

#include <memory>

class RemoteBook;

// A sync account on a CardDAV server: set up from the address the user
// gives (the server, or an address book's own URL), and opened for each
// sync. Plain http only to this machine, https with the system's trusted
// certificates or the one certificate the user chose to trust.
class CardDavAccount final
{
public:
    CardDavAccount() = delete;

    struct Request
    {
        QString url;
        QString user;
        // The book's display name or the last part of its path; empty: the
        // one book there is.
        QString bookName;
        // SHA-256 of the certificate to trust, as hex digits (any case, with
        // or without colons); empty: the system's trusted certificates.
        QString fingerprint;
    };

    // Finds the address books behind the URL with the password (which the
    // server thereby checks), chooses one by `bookName` or creates one
    // named "Ordalis" where there is none. Throws UserError (German): the
    // server's errors, several books and none chosen, no book of that name.
    static SyncAccount setUp(const Request& request, const QString& password);

    // The two halves of setUp, for a user who chooses among the books in
    // between. discover() only asks; a certificate nobody vouches for is
    // the DavError of kind UntrustedCertificate, with its fingerprint.
    static DiscoveryResult discover(const Request& request, const QString& password);
    // The account for `book` of what discover() found, or, where `book` is
    // null, for a new book named newBookName() in the home it found.
    // Throws DavError, or noPlaceForBook() where the server named no home.
    static SyncAccount account(const Request& request, const QString& password,
                               const DiscoveryResult& found, const AddressBookInfo* book);
    // What a server with neither a book nor a place for one is told.
    static UserError noPlaceForBook();

    // The address book of an account set up before.
    static std::unique_ptr<RemoteBook> open(const SyncAccount& account, const QString& password);

    // The name of a book made where the server has none.
    static QString newBookName();
};
