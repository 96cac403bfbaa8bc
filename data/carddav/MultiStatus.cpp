/*
 * Turns the XML body of a WebDAV multi-status answer into responses, propstats and properties in
 * one forward pass. MultiStatus::parse runs a Reader whose read() finds the root element and
 * descends from readMultiStatus through readResponse and readPropStat to readProperty. Each level
 * walks its child elements with children(), and every token passes through next(), which keeps the
 * depth and throws a DavError for broken XML, a DTD or too deep nesting. The lookups at the end
 * search the finished lists in order and return pointers into them, or nullptr.
 */
#include "MultiStatus.h"

#include "DavError.h"
#include "DavHref.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// Deeper nesting than any real answer has is junk.
constexpr int MaxDepth = 64;

DavError junk(const QUrl& base, const QString& why)
{
    return DavError(DavError::Kind::Protocol,
                    u"Die Antwort des Servers für %1 ist kein gültiges WebDAV (%2)."_s.arg(
                        DavError::shown(base), why));
}

bool is(const QXmlStreamReader& xml, QStringView ns, QStringView name)
{
    return xml.namespaceUri() == ns && xml.name() == name;
}

// "HTTP/1.1 404 Not Found" -> 404.
int statusOf(QStringView line)
{
    const QStringView text = line.trimmed();
    const qsizetype space = text.indexOf(u' ');
    if (space < 0)
        return 0;
    const QStringView rest = text.mid(space + 1);
    const QStringView code = rest.left(3);
    // Exactly three digits count: "HTTP/1.1 200" without a reason phrase gives 200, while
    // "HTTP/1.1 2000" gives 0 because a fourth character must be a blank.
    if (code.size() != 3 || (rest.size() > 3 && rest[3] != u' '))
        return 0;
    bool ok = false;
    const int status = code.toInt(&ok);
    return ok && status >= 100 ? status : 0;
}

struct Parts
{
    QList<DavResponse> responses;
    QString syncToken;
};

class Reader
{
public:
    Reader(const QByteArray& body, const QUrl& base)
        : m_xml(body)
        , m_base(base)
    {}

    // Tokens before the root element, such as the XML declaration, are passed over. Reading stops
    // with the root's end, so whatever follows it is not looked at.
    Parts read()
    {
        Parts parts;
        bool root = false;
        while (next()) {
            if (!m_xml.isStartElement())
                continue;
            if (!is(m_xml, DavNs, u"multistatus"))
                throw junk(m_base, u"kein multistatus"_s);
            root = true;
            readMultiStatus(parts);
            break;
        }
        if (m_xml.hasError())
            throw junk(m_base, m_xml.errorString());
        if (!root)
            throw junk(m_base, u"kein multistatus"_s);
        return parts;
    }

private:
    // The next token; false at the end of the document. A DTD is refused.
    bool next()
    {
        if (m_xml.atEnd())
            return false;
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            throw junk(m_base, u"DTD"_s);
        // The root has depth 1, so the 65th nested element throws. This also bounds the recursion
        // of readInside.
        if (token == QXmlStreamReader::StartElement && ++m_depth > MaxDepth)
            throw junk(m_base, u"zu tief verschachtelt"_s);
        if (token == QXmlStreamReader::EndElement)
            --m_depth;
        if (token == QXmlStreamReader::Invalid)
            throw junk(m_base, m_xml.errorString());
        return !m_xml.atEnd();
    }

    // Calls `element` for each child element of the current one, until the
    // current one ends; text between them is handed to `text`.
    template<typename Element, typename Text>
    void children(Element element, Text text)
    {
        // The end tag of the current element is the first to take m_depth below this value; the
        // end tags of its children are used up by the loop further down.
        const int depth = m_depth;
        while (next()) {
            if (m_xml.isEndElement() && m_depth < depth)
                return;
            if (m_xml.isStartElement()) {
                // A handler that read its element to the end leaves m_depth at inner - 1, and the
                // loop below does not run. One that read nothing leaves it at inner, and the loop
                // reads up to the end tag without touching the next sibling.
                const int inner = m_depth;
                element();
                // Skip whatever the handler left of that element.
                while (m_depth >= inner && next()) {
                }
            } else if (m_xml.isCharacters()) {
                text(m_xml.text());
            }
        }
    }
    template<typename Element>
    void children(Element element)
    {
        children(element, [](QStringView) {});
    }

    // Takes only the text directly inside: the empty handler leaves nested elements to be skipped.
    // The reader stands on the end tag afterwards.
    QString textOf()
    {
        QString text;
        children([] {}, [&](QStringView part) { text += part; });
        return text;
    }

    void readMultiStatus(Parts& parts)
    {
        children([&] {
            if (is(m_xml, DavNs, u"response"))
                parts.responses.append(readResponse());
            else if (is(m_xml, DavNs, u"sync-token"))
                parts.syncToken = textOf().trimmed();
        });
    }

    DavResponse readResponse()
    {
        DavResponse response;
        bool hrefSeen = false;
        children([&] {
            // Only the first href names the response, even when DavHref::path gives an empty text
            // for it.
            if (is(m_xml, DavNs, u"href") && !hrefSeen) {
                hrefSeen = true;
                response.href = DavHref::path(m_base, textOf());
            } else if (is(m_xml, DavNs, u"status")) {
                response.status = statusOf(textOf());
            } else if (is(m_xml, DavNs, u"propstat")) {
                response.propStats.append(readPropStat());
            }
        });
        return response;
    }

    DavPropStat readPropStat()
    {
        DavPropStat propStat;
        children([&] {
            if (is(m_xml, DavNs, u"status"))
                propStat.status = statusOf(textOf());
            else if (is(m_xml, DavNs, u"prop"))
                children([&] { propStat.properties.append(readProperty()); });
        });
        return propStat;
    }

    DavProperty readProperty()
    {
        DavProperty property;
        // Namespace and name are copied first, because readInside moves the reader on to other
        // tokens.
        property.ns = m_xml.namespaceUri().toString();
        property.name = m_xml.name().toString();
        readInside(property, true);
        if (!(property.ns == CardDavNs && property.name == u"address-data"))
            property.text = property.text.trimmed();
        return property;
    }

    // The text directly inside, and what is nested deeper.
    void readInside(DavProperty& property, bool own)
    {
        children(
            [&] {
                // Recorded before textOf or the recursion moves the reader away from this start
                // tag.
                property.descendants.append(
                    {m_xml.namespaceUri().toString(), m_xml.name().toString()});
                if (is(m_xml, DavNs, u"href")) {
                    const QString href = textOf();
                    const QString path = DavHref::path(m_base, href);
                    // An empty path means another origin or no URL at all; only what still
                    // resolves to a valid URL is kept as foreign.
                    if (!path.isEmpty())
                        property.hrefs.append(path);
                    else if (const QUrl url = DavHref::resolved(m_base, href); url.isValid())
                        property.foreignHrefs.append(url);
                } else {
                    readInside(property, false);
                }
            },
            [&](QStringView text) {
                // The recursion passes false, so text of nested elements never mixes with the
                // property's own.
                if (own)
                    property.text += text;
            });
    }

    QXmlStreamReader m_xml;
    // Only a reference: the URL must outlive the Reader, as it does within MultiStatus::parse.
    const QUrl& m_base;
    int m_depth = 0;
};

} // namespace

bool DavProperty::contains(QStringView elementNs, QStringView elementName) const
{
    for (const auto& [descendantNs, descendantName] : descendants)
        if (descendantNs == elementNs && descendantName == elementName)
            return true;
    return false;
}

// A server may list a property it lacks under a 404 propstat beside the 200 one; such entries are
// passed over. The pointer leads into propStats and is valid only as long as that list is
// unchanged.
const DavProperty* DavResponse::property(QStringView ns, QStringView name) const
{
    for (const DavPropStat& propStat : propStats) {
        if (propStat.status < 200 || propStat.status >= 300)
            continue;
        for (const DavProperty& property : propStat.properties)
            if (property.ns == ns && property.name == name)
                return &property;
    }
    return nullptr;
}

MultiStatus MultiStatus::parse(const QByteArray& body, const QUrl& base)
{
    Parts parts = Reader(body, base).read();
    MultiStatus status;
    status.m_responses = std::move(parts.responses);
    status.m_syncToken = std::move(parts.syncToken);
    return status;
}

// `href` must be canonical already, as the texts are compared exactly. An empty one would match
// the first response whose own href came out empty.
const DavResponse* MultiStatus::response(const QString& href) const
{
    for (const DavResponse& response : m_responses)
        if (response.href == href)
            return &response;
    return nullptr;
}
