/*
 * Turns an address, a user and a password into a sync account on a CardDAV server, and a stored
 * account back into an open book. setUp() runs discover(), chosen() and account() in that order; a
 * caller may instead run the outer two itself and pick the book in between. Nothing is kept from
 * step to step but the DiscoveryResult: each step builds its own DavClient from the request.
 */
#include "CardDavAccount.h"

#include "AddressBookInfo.h"
#include "CardDavDiscovery.h"
#include "CardDavRemote.h"
#include "DavClient.h"
#include "DavError.h"
#include "DavHref.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QString names(const QList<AddressBookInfo>& books)
{
    QStringList list;
    for (const AddressBookInfo& book : books)
        list.append(u"„"_s + book.name() + u"“"_s);
    return list.join(u", "_s);
}

// The book `bookName` names, the one book there is, or null for a new one.
const AddressBookInfo* chosen(const DiscoveryResult& found, const QString& bookName)
{
    // A name without a match is an error even when the server has just one book, so a typing
    // mistake cannot end in syncing with another.
    if (!bookName.isEmpty()) {
        if (const AddressBookInfo* book = CardDavDiscovery::choose(found.books, bookName))
            return book;
        throw UserError(u"Kein Adressbuch namens „"_s + bookName + u"“ auf dem Server"_s +
                        (found.books.isEmpty() ? u"."_s : u"; vorhanden: "_s + names(found.books)) +
                        u"\nBitte mit --address-book eines davon wählen."_s);
    }
    // The pointer leads into `found.books`, so `found` must outlive its use.
    if (found.books.size() == 1)
        return &found.books.first();
    if (found.books.size() > 1)
        throw UserError(u"Auf dem Server gibt es mehrere Adressbücher: "_s + names(found.books) +
                        u"\nBitte mit --address-book NAME eines wählen."_s);
    return nullptr;
}

QUrl withoutUserInfo(const QString& address)
{
    QUrl url(address, QUrl::StrictMode);
    // User and password reach the client as separate arguments. account() stores this URL as text,
    // so a password typed into the address must not stay in it.
    url.setUserInfo(QString());
    return url;
}

QByteArray pinOf(const QString& fingerprint)
{
    if (fingerprint.isEmpty())
        return {};
    const QByteArray pin = DavClient::parseFingerprint(fingerprint);
    // Without this check a mistyped fingerprint would look the same as none given.
    if (pin.isEmpty())
        throw UserError(u"Kein SHA-256-Fingerabdruck: "_s + fingerprint);
    return pin;
}

} // namespace

QString CardDavAccount::newBookName()
{
    return u"Ordalis"_s;
}

UserError CardDavAccount::noPlaceForBook()
{
    return UserError(u"Auf dem Server gibt es kein Adressbuch, und er nennt keinen Ort für "
                     u"ein neues. Bitte die Adresse eines Adressbuchs angeben."_s);
}

SyncAccount CardDavAccount::setUp(const Request& request, const QString& password)
{
    try {
        const DiscoveryResult found = discover(request, password);
        return account(request, password, found, chosen(found, request.bookName));
    } catch (const DavError& error) {
        if (error.kind() != DavError::Kind::UntrustedCertificate)
            throw;
        throw UserError(error.text() +
                        u"\nWenn das der Fingerabdruck Ihres Servers ist (beim Anbieter oder "
                        u"Administrator nachfragen), vertraut Ordalis diesem einen Zertifikat "
                        u"mit: --trust-fingerprint "_s +
                        DavError::formatFingerprint(error.fingerprint()));
    }
}

DiscoveryResult CardDavAccount::discover(const Request& request, const QString& password)
{
    DavClient client(withoutUserInfo(request.url), request.user, password,
                     pinOf(request.fingerprint));
    return CardDavDiscovery(client).discover();
}

SyncAccount CardDavAccount::account(const Request& request, const QString& password,
                                    const DiscoveryResult& found, const AddressBookInfo* book)
{
    const QUrl url = withoutUserInfo(request.url);
    const QByteArray pin = pinOf(request.fingerprint);
    DavClient client(url, request.user, password, pin);
    // Has to come before the creation below, which needs a home to put the book in.
    if (!book && found.home.isEmpty())
        throw noPlaceForBook();
    const AddressBookInfo made =
        book ? AddressBookInfo()
             : CardDavDiscovery(client).createAddressBook(found.home, newBookName());
    const AddressBookInfo& taken = book ? *book : made;
    // The pin is kept as hex digits, which open() sends through pinOf() again; no pin becomes an
    // empty string and comes back as an empty pin.
    return {url.toString(), request.user, DavHref::url(client.origin(), taken.href).toString(),
            taken.name(), QString::fromLatin1(pin.toHex())};
}

std::unique_ptr<RemoteBook> CardDavAccount::open(const SyncAccount& account,
                                                 const QString& password)
{
    const QUrl book(account.bookUrl, QUrl::StrictMode);
    auto client =
        std::make_unique<DavClient>(book, account.user, password, pinOf(account.pinnedSha256));
    // The path stays percent-encoded: QUrl's default would decode it, and "%2F" inside a name
    // would turn into a separator.
    return std::make_unique<CardDavRemote>(std::move(client), book.path(QUrl::FullyEncoded));
}
