#pragma once

#include "MultiStatus.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

// What to send: a method, where to, a body and headers of the caller's own
// (Depth, If-Match, ...). The client adds the credentials and the body's
// type.
struct DavRequest
{
    QByteArray method;
    QUrl url;
    QByteArray body;
    QByteArray contentType = "application/xml; charset=utf-8"; // used when there is a body
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// A server's answer, after the redirects the client followed.
struct DavReply
{
    int status = 0;
    QUrl url; // where the answer came from
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first header of that name (case aside), or an empty array.
    QByteArray header(QByteArrayView name) const;
    bool ok() const { return status >= 200 && status < 300; }
    // The body as a multi-status, resolved against url; a DavError for any
    // status but 207 (DavError::fromStatus) or a body that is none.
    MultiStatus multiStatus() const;
};
