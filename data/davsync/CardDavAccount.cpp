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

AddressBookInfo chosen(CardDavDiscovery& discovery, const DiscoveryResult& found,
                       const QString& bookName)
{
    if (!bookName.isEmpty()) {
        if (const AddressBookInfo* book = CardDavDiscovery::choose(found.books, bookName))
            return *book;
        throw UserError(u"Kein Adressbuch namens „"_s + bookName + u"“ auf dem Server"_s +
                        (found.books.isEmpty() ? u"."_s : u"; vorhanden: "_s + names(found.books)) +
                        u"\nBitte mit --address-book eines davon wählen."_s);
    }
    if (found.books.size() == 1)
        return found.books.first();
    if (found.books.size() > 1)
        throw UserError(u"Auf dem Server gibt es mehrere Adressbücher: "_s + names(found.books) +
                        u"\nBitte mit --address-book NAME eines wählen."_s);
    if (found.home.isEmpty())
        throw UserError(u"Auf dem Server gibt es kein Adressbuch, und er nennt keinen Ort für "
                        u"ein neues. Bitte die Adresse eines Adressbuchs angeben."_s);
    return discovery.createAddressBook(found.home, CardDavAccount::newBookName());
}

QByteArray pinOf(const QString& fingerprint)
{
    if (fingerprint.isEmpty())
        return {};
    const QByteArray pin = DavClient::parseFingerprint(fingerprint);
    if (pin.isEmpty())
        throw UserError(u"Kein SHA-256-Fingerabdruck: "_s + fingerprint);
    return pin;
}

} // namespace

QString CardDavAccount::newBookName()
{
    return u"Ordalis"_s;
}

SyncAccount CardDavAccount::setUp(const Request& request, const QString& password)
{
    QUrl url(request.url, QUrl::StrictMode);
    url.setUserInfo(QString());
    const QByteArray pin = pinOf(request.fingerprint);
    DavClient client(url, request.user, password, pin);
    try {
        CardDavDiscovery discovery(client);
        const DiscoveryResult found = discovery.discover();
        const AddressBookInfo book = chosen(discovery, found, request.bookName);
        return {url.toString(), request.user, DavHref::url(client.origin(), book.href).toString(),
                book.name(), QString::fromLatin1(pin.toHex())};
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

std::unique_ptr<RemoteBook> CardDavAccount::open(const SyncAccount& account,
                                                 const QString& password)
{
    const QUrl book(account.bookUrl, QUrl::StrictMode);
    auto client =
        std::make_unique<DavClient>(book, account.user, password, pinOf(account.pinnedSha256));
    return std::make_unique<CardDavRemote>(std::move(client), book.path(QUrl::FullyEncoded));
}
