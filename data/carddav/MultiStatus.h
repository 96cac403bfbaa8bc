#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// The namespaces the client asks in.
inline constexpr QStringView DavNs = u"DAV:";
inline constexpr QStringView CardDavNs = u"urn:ietf:params:xml:ns:carddav";
inline constexpr QStringView CalendarServerNs = u"http://calendarserver.org/ns/";

// One property as a multi-status answer gives it. Only what the client
// reads is kept: the element's own text (whitespace at both ends removed,
// except for address data, which is kept whole), the names of every
// element inside it, and the texts of the DAV:href elements inside it.
struct DavProperty
{
    QString ns;
    QString name;
    QString text;
    QList<std::pair<QString, QString>> descendants; // (namespace, name)
    QStringList hrefs;                              // canonical paths, other origins left out
    QList<QUrl> foreignHrefs;                       // hrefs naming another origin

    bool contains(QStringView elementNs, QStringView elementName) const;
};

// A DAV:propstat: the properties that share one status.
struct DavPropStat
{
    int status = 0; // 0 when the status line could not be read
    QList<DavProperty> properties;
};

// A DAV:response: one resource of the answer.
struct DavResponse
{
    QString href;   // canonical path (DavHref); empty when it names another origin
    int status = 0; // the response's own status (e.g. 404 for a removed member), 0 if none
    QList<DavPropStat> propStats;

    // The property with a 2xx status, or nullptr.
    const DavProperty* property(QStringView ns, QStringView name) const;
};

// A WebDAV multi-status body (RFC 4918, 6578), read with QXmlStreamReader.
// Namespaces are matched by URI, never by prefix; unknown elements are
// skipped; a DTD is refused (no entity expansion). Junk that is not XML
// gives a DavError of kind Protocol, never a crash.
class MultiStatus final
{
public:
    // `base` is the URL the request went to: hrefs are resolved against it.
    static MultiStatus parse(const QByteArray& body, const QUrl& base);

    const QList<DavResponse>& responses() const { return m_responses; }
    // The DAV:sync-token of a sync-collection report; empty if none.
    const QString& syncToken() const { return m_syncToken; }
    // The response for a canonical path, or nullptr.
    const DavResponse* response(const QString& href) const;

private:
    QList<DavResponse> m_responses;
    QString m_syncToken;
};
