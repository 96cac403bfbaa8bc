/*
 * Names a book without a display name by its path: "/dav/my%20book/" gives "my book".
 */
#include "AddressBookInfo.h"

#include <QUrl>

QString AddressBookInfo::name() const
{
    if (!displayName.isEmpty())
        return displayName;
    QStringView path = href;
    while (path.endsWith(u'/'))
        path.chop(1);
    return QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(u'/') + 1).toLatin1());
}
