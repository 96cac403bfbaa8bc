/*
 * Sets up and opens the remote address book of an account, which here is a folder given as a file:
 * URL; other addresses are refused with a message. setUp() turns what the user typed into the
 * account to record, and open() later starts from that account's bookUrl. Neither uses the
 * password.
 */
#include "SyncServers.h"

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

[[noreturn]] void noCardDav(const QString& url)
{
    throw UserError(u"Diese Ordalis-Ausgabe gleicht noch nicht mit CardDAV-Servern ab: "_s + url +
                    u"\nAbgleichen lässt sich mit einem Ordner von vCard-Dateien "_s
                    u"(file:///Pfad/zum/Ordner)."_s);
}

} // namespace

bool SyncServers::needsPassword(const QString& url)
{
    return !url.startsWith(u"file:"_s);
}

SyncAccount SyncServers::setUp(const Setup& setup, const QString& password)
{
    (void)password;
    const QUrl url(setup.url, QUrl::StrictMode);
    // A bare word such as Karten parses as a valid relative URL, so the missing scheme has to be
    // tested as well.
    if (!url.isValid() || url.scheme().isEmpty())
        throw UserError(u"Keine gültige Adresse: "_s + setup.url);
    if (url.scheme() != u"file")
        noCardDav(setup.url);
    if (!setup.bookName.isEmpty() || !setup.fingerprint.isEmpty())
        throw UserError(u"Ein Ordner ist sein eigenes Adressbuch: --address-book und "
                        u"--trust-fingerprint gelten nur für CardDAV-Server."_s);
    const QString folder = folderOf(setup.url);
    // Opening it checks that it is a folder that can be read.
    FolderBook book(folder);
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QString canonical = QUrl::fromLocalFile(absolute).toString();
    return {canonical, setup.user, canonical, QFileInfo(absolute).fileName(), QString()};
}

std::unique_ptr<RemoteBook> SyncServers::open(const SyncAccount& account, const QString& password)
{
    (void)password;
    if (!account.bookUrl.startsWith(u"file:"_s))
        noCardDav(account.bookUrl);
    const QString folder = folderOf(account.bookUrl);
    // The folder was readable at setup but may be gone by now, so the error is thrown again with
    // the path in it.
    try {
        return std::make_unique<FolderBook>(folder);
    } catch (const UserError& error) {
        throw UserError(u"Der Ordner des Adressbuchs ist nicht erreichbar: "_s + folder + u" ("_s +
                        error.text() + u")"_s);
    }
}
