#pragma once

#include "AddressBookInfo.h"

#include <QString>

class DavClient;
struct DavResponse;

// Finds the address books behind the URL a user set up (RFC 6764, 6352):
// - a server's root ("https://dav.example.org" or ".../"): first
//   /.well-known/carddav (with its redirect), then the root itself;
// - any other URL: that URL first. If it is an address book, that book
//   alone (direct); if it is the user's principal or home, its books.
// From the URL's answer it follows current-user-principal to the principal,
// that one's addressbook-home-set to the home, and lists the home's
// address books (PROPFIND Depth 1) with display name, sync-collection
// support, getctag and sync-token. A server without principal or home is
// taken as its own home. References to another host end in a DavError of
// kind ForeignHost (the client never goes there).
class CardDavDiscovery final
{
public:
    explicit CardDavDiscovery(DavClient& client);

    // From the client's origin URL. DavError when the server cannot be
    // asked; an empty book list where it has none (see createAddressBook).
    DiscoveryResult discover();

    // A new address book named `displayName` below `home` (extended MKCOL,
    // RFC 5689), at "<home><name>/" from the display name, or "-2", "-3", …
    // appended where that path is taken. DavError where the server refuses.
    AddressBookInfo createAddressBook(const QString& home, const QString& displayName);

    // The properties of one address book (PROPFIND Depth 0); DavError of
    // kind NotFound if it is none.
    AddressBookInfo describe(const QString& bookHref);

    // The book whose display name, or else whose last path part, is
    // `name` (case aside); nullptr when none or several match.
    static const AddressBookInfo* choose(const QList<AddressBookInfo>& books, const QString& name);

private:
    // The answer for `href` itself in a PROPFIND Depth 0 into `answer`, and
    // the path that answered (after redirects). False, where `mayFail`, when
    // the server does not know the path (404, 405, 403, ...); a DavError
    // otherwise.
    bool ask(const QString& href, DavResponse& answer, QString& answeredHref, bool mayFail);
    QList<AddressBookInfo> booksIn(const QString& home);
    static bool isBook(const DavResponse& response);
    static AddressBookInfo infoOf(const DavResponse& response);
    QString firstHref(const DavResponse& response, QStringView ns, QStringView name) const;

    DavClient& m_client;
};
