#pragma once

#include <QList>
#include <QString>

// An address book collection as discovery finds it.
struct AddressBookInfo
{
    QString href;                // canonical path (DavHref), ending in '/'
    QString displayName;         // DAV:displayname, empty where the server has none
    bool syncCollection = false; // offers the sync-collection report (RFC 6578)
    QString ctag;                // CS:getctag, empty where the server has none
    QString syncToken;           // DAV:sync-token, empty where the server has none

    // The display name, or the last part of the path where there is none.
    QString name() const;
};

// What discovery found behind the URL set up.
struct DiscoveryResult
{
    QString principal; // current-user-principal, empty if the server named none
    QString home;      // addressbook-home-set, where a new book is made; empty if unknown
    QList<AddressBookInfo> books;
    bool direct = false; // the URL set up is an address book itself (books holds it alone)
};
