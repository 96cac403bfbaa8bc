/*
 * Takes what the account dialog collected through to a recorded account. The Found that discover()
 * returns is handed back to setUp(), where its `folder` decides between an account that is already
 * complete and a CardDAV one built from the books found.
 */
#include "AccountSteps.h"

#include "DesktopKeeper.h"
#include "SyncServers.h"
#include "UserError.h"

#include <QUrl>

using namespace Qt::StringLiterals;

QString AccountSteps::address(const QString& typed)
{
    QString url = typed.trimmed();
    if (!url.isEmpty() && !url.contains(u"://"_s) && !url.startsWith(u"file:"_s))
        url.prepend(u"https://"_s);
    SyncServers::checkAddress({url, {}, {}, {}});
    return url;
}

bool AccountSteps::asksForAppPassword(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    // Without a scheme QUrl reads "me.com" as a path and host() is empty.
    const QString host =
        QUrl(trimmed.contains(u"://"_s) ? trimmed : u"https://"_s + trimmed).host().toLower();
    for (const QString& provider :
         {u"icloud.com"_s, u"me.com"_s, u"fastmail.com"_s, u"fastmail.fm"_s, u"yahoo.com"_s}) {
        if (host == provider || host.endsWith(u'.' + provider))
            return true;
    }
    return false;
}

AccountSteps::Found AccountSteps::discover(const CardDavAccount::Request& request,
                                           const QString& password)
{
    Found found;
    // A folder returns before the secret store is asked, so storeAnswers stays false with
    // storeError empty.
    if (!SyncServers::needsPassword(request.url)) {
        found.folder = SyncServers::setUp({request.url, request.user, {}, {}}, {});
        return found;
    }
    try {
        // A store that fails with a UserError does not end the discovery: the reason is kept, and
        // the books are still looked up.
        DesktopKeeper().check();
        found.storeAnswers = true;
    } catch (const UserError& error) {
        found.storeError = error.text();
    }
    found.books = CardDavAccount::discover(request, password);
    return found;
}

SyncAccount AccountSteps::setUp(const QString& addressFile, const CardDavAccount::Request& request,
                                const QString& password, const Found& found,
                                const AddressBookInfo* book, bool store)
{
    // Comes first, so that nothing is recorded before an existing account has been ruled out.
    AccountSetup::refuseExisting(addressFile, u"„Konto entfernen“"_s);
    if (found.folder) {
        AccountSetup::record(addressFile, *found.folder, nullptr, {});
        return *found.folder;
    }
    const SyncAccount account = CardDavAccount::account(request, password, found.books, book);
    DesktopKeeper keeper;
    AccountSetup::record(addressFile, account, store ? &keeper : nullptr, password);
    return account;
}

AccountSetup::Removal AccountSteps::remove(const QString& addressFile)
{
    DesktopKeeper keeper;
    return AccountSetup::remove(addressFile, keeper);
}
