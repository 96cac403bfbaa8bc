/*
 * Finds a header by its name whatever the case, and parses the body only when the status is 207.
 */
#include "DavReply.h"

#include "DavError.h"

QByteArray DavReply::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

MultiStatus DavReply::multiStatus() const
{
    if (status != 207)
        throw DavError::fromStatus(status, url);
    return MultiStatus::parse(body, url);
}
