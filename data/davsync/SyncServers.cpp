/*
 * Tells a folder of vCard files from a CardDAV server by the URL's scheme and hands set-up and
 * opening to the matching side. setUp() runs checkAddress() itself, though a caller can run it
 * earlier, before asking for a password. Both kinds end in the same SyncAccount, and open() needs
 * only its `bookUrl` to choose the side again.
 */
#include "SyncServers.h"

#include "CardDavAccount.h"
#include "DavClient.h"
#include "FolderBook.h"
#include "UserError.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QString folderOf(const QString& url)
{
    return QUrl(url).toLocalFile();
}

bool isFolder(const QString& url)
{
    return QUrl(url).scheme().compare(u"file", Qt::CaseInsensitive) == 0;
}

} // namespace

bool SyncServers::needsPassword(const QString& url)
{
    // Text without a scheme also gives true here; it is checkAddress() that refuses it.
    return !isFolder(url);
}

void SyncServers::checkAddress(const Setup& setup)
{
    const QUrl url(setup.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"file" && scheme != u"http" && scheme != u"https") ||
        (scheme != u"file" && url.host().isEmpty()))
        throw UserError(u"Keine gültige Adresse eines Adressbuchs: "_s + setup.url +
                        u"\nErwartet: https://…, http:// zu diesem Rechner, oder "_s
                        u"file:///Pfad zu einem Ordner von vCard-Dateien."_s);
    // The password would travel unencrypted through the network.
    if (scheme == u"http" && !DavClient::isLoopback(url.host()))
        throw UserError(u"Unverschlüsselt (http://) nur zu diesem Rechner; für "_s + url.host() +
                        u" bitte https:// verwenden."_s);
    // Reached only for loopback addresses, as http to other hosts has already been refused above.
    if (scheme == u"http" && !setup.fingerprint.isEmpty())
        throw UserError(u"--trust-fingerprint gilt nur für https://: Ohne Verschlüsselung gibt es "
                        u"kein Zertifikat."_s);
    if (scheme == u"file" && (!setup.bookName.isEmpty() || !setup.fingerprint.isEmpty()))
        throw UserError(u"Ein Ordner ist sein eigenes Adressbuch: --address-book und "
                        u"--trust-fingerprint gelten nur für CardDAV-Server."_s);
}

SyncAccount SyncServers::setUp(const Setup& setup, const QString& password)
{
    checkAddress(setup);
    // The four strings are matched to CardDavAccount::Request by position alone, so a change of
    // order in either struct would still compile and mix them up.
    if (!isFolder(setup.url))
        return CardDavAccount::setUp({setup.url, setup.user, setup.bookName, setup.fingerprint},
                                     password);
    const QString folder = folderOf(setup.url);
    // Opening it checks that it is a folder that can be read.
    try {
        // The book is dropped at once; only whether its constructor throws matters.
        FolderBook book(folder);
    } catch (const UserError& error) {
        throw UserError(u"Kein lesbarer Ordner für die vCard-Dateien: "_s + folder + u" ("_s +
                        error.text() + u")"_s);
    }
    // A relative path would depend on the directory a later run starts in. Symbolic links are not
    // resolved, so a folder reached through one keeps the link's path.
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QString canonical = QUrl::fromLocalFile(absolute).toString();
    // A folder is server address and book in one, hence the same URL twice; "/srv/karten" gets the
    // name "karten", and there is no certificate to pin.
    return {canonical, setup.user, canonical, QFileInfo(absolute).fileName(), QString()};
}

std::unique_ptr<RemoteBook> SyncServers::open(const SyncAccount& account, const QString& password)
{
    if (!isFolder(account.bookUrl))
        return CardDavAccount::open(account, password);
    const QString folder = folderOf(account.bookUrl);
    try {
        return std::make_unique<FolderBook>(folder);
    } catch (const UserError& error) {
        // Worded differently from setUp(), since this folder could be opened when the account was
        // made.
        throw UserError(u"Der Ordner des Adressbuchs ist nicht erreichbar: "_s + folder + u" ("_s +
                        error.text() + u")"_s);
    }
}
