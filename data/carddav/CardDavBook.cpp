/*
 * Reads and writes the cards of one address book collection through a DavClient. changesSince asks
 * once per object whether the server offers the sync-collection report, then takes either the
 * report or a plain Depth 1 listing, and the form of the token tells later calls which of the two
 * it came from. Writes carry a condition, so a card that changed on the server is reported as an
 * outcome instead of being overwritten. create and update share put, which hands a success to
 * stored to settle the card's final href and etag.
 */
#include "CardDavBook.h"

#include "DavClient.h"
#include "DavError.h"
#include "DavHref.h"
#include "MultiStatus.h"

using namespace Qt::StringLiterals;

namespace {

// Marks a token made from a getctag, so that changesSince never sends it to the server as a
// sync-token.
constexpr QStringView CtagPrefix = u"ctag:";
// A server that truncates its sync answer (507) is asked again with the
// token it gave, this often at most.
constexpr int MaxSyncRounds = 1000;

// Compares without trailing slashes, since a server may name the book with or without one:
// "/dav/book" and "/dav/book/" are the same.
bool sameCollection(QStringView a, QStringView b)
{
    while (a.endsWith(u'/'))
        a.chop(1);
    while (b.endsWith(u'/'))
        b.chop(1);
    return a == b;
}

// A response without resourcetype counts as no collection, and so as a card.
bool isCollection(const DavResponse& response)
{
    const DavProperty* type = response.property(DavNs, u"resourcetype");
    return type && type->contains(DavNs, u"collection");
}

// Empty where the server gave no etag; quoted() later turns that into "*".
QString etagIn(const DavResponse& response)
{
    const DavProperty* etag = response.property(DavNs, u"getetag");
    return etag ? etag->text : QString();
}

// A strong etag as If-Match needs it: in quotes.
QByteArray quoted(const QString& etag)
{
    // With no etag known, If-Match: * only demands that some card exists at the href, whatever its
    // version.
    if (etag.isEmpty())
        return "*";
    // Quoted and weak etags go out unchanged; a bare abc becomes "abc".
    if (etag.startsWith(u'"') || etag.startsWith(u"W/"))
        return etag.toUtf8();
    return '"' + etag.toUtf8() + '"';
}

} // namespace

CardDavBook::CardDavBook(DavClient& client, const QString& bookHref)
    : m_client(client)
    , m_href(DavHref::canonical(bookHref.toUtf8()))
{
    // hrefFor joins the name directly to m_href, so the slash has to be there.
    if (!m_href.endsWith(u'/'))
        m_href += u'/';
}

QString CardDavBook::hrefFor(const QString& name) const
{
    // The name is encoded before it is joined, so a '/' in it becomes %2F and cannot open another
    // path level.
    return DavHref::canonical((m_href.toUtf8() + QUrl::toPercentEncoding(name)));
}

bool CardDavBook::syncCollection()
{
    // Negative means not asked yet. The value is set only after the answer has been read, so a
    // request that throws leaves it unknown and the next call asks again.
    if (m_syncCollection < 0) {
        const DavReply reply = m_client.propfind(
            DavHref::url(m_client.origin(), m_href), 0,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop>"
            "<d:supported-report-set/></d:prop></d:propfind>");
        const MultiStatus status = reply.multiStatus();
        bool offered = false;
        for (const DavResponse& response : status.responses())
            if (const DavProperty* reports = response.property(DavNs, u"supported-report-set"))
                offered = offered || reports->contains(DavNs, u"sync-collection");
        m_syncCollection = offered ? 1 : 0;
    }
    return m_syncCollection == 1;
}

BookChanges CardDavBook::changesSince(const QString& token)
{
    // A sync-token from earlier never equals a "ctag:" token, so listing() then answers in full.
    if (!syncCollection())
        return listing(token);
    // The server cannot read a ctag as a sync-token, so the book is listed from the start.
    if (token.startsWith(CtagPrefix))
        return syncReport({});
    return syncReport(token);
}

BookChanges CardDavBook::syncReport(const QString& token)
{
    BookChanges changes;
    // Decided by the token passed in, not by `current`, which is filled from the second round on
    // even in a first listing.
    changes.full = token.isEmpty();
    QString current = token;
    for (int round = 0; round < MaxSyncRounds; ++round) {
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
                                current.toHtmlEscaped().toUtf8() +
                                "</d:sync-token><d:sync-level>1</d:sync-level>"
                                "<d:prop><d:getetag/><d:resourcetype/></d:prop>"
                                "</d:sync-collection>";
        const DavReply reply = m_client.report(DavHref::url(m_client.origin(), m_href), 0, body);
        // Only the caller's token, sent in round 0, can count as rejected; an error in a later
        // round is left to multiStatus(). The repeat starts with an empty token, so it cannot come
        // here again and the recursion ends after one step.
        if (!current.isEmpty() && round == 0 &&
            (reply.status == 403 || reply.status == 409 || reply.status == 400)) {
            BookChanges full = syncReport({});
            full.tokenRejected = true;
            return full;
        }
        const MultiStatus status = reply.multiStatus();
        bool truncated = false;
        for (const DavResponse& response : status.responses()) {
            if (response.href.isEmpty())
                continue;
            // The book's own entry is no card; status 507 on it says that the answer was cut
            // short.
            if (sameCollection(response.href, m_href)) {
                truncated = truncated || response.status == 507;
                continue;
            }
            if (response.status == 404 ||
                (response.propStats.isEmpty() && response.status >= 400)) {
                // Dropping an earlier entry first keeps each href in the list once, even if
                // several rounds report it.
                changes.removed.removeAll(response.href);
                changes.removed.append(response.href);
                continue;
            }
            // Level 1 also reports collections inside the book, which are not cards.
            if (isCollection(response))
                continue;
            changes.present.append({response.href, etagIn(response)});
        }
        changes.token = status.syncToken();
        // Goes on only if the answer was cut short and the server gave a new token. Asked with A
        // and answered 507 with B, the next round asks with B; with A again, or no token, it would
        // repeat the same question.
        if (!truncated || changes.token.isEmpty() || changes.token == current)
            return changes;
        current = changes.token;
    }
    return changes;
}

BookChanges CardDavBook::listing(const QString& token)
{
    const DavReply reply =
        m_client.propfind(DavHref::url(m_client.origin(), m_href), 1,
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
                          "xmlns:cs=\"http://calendarserver.org/ns/\"><d:prop>"
                          "<d:getetag/><d:resourcetype/><cs:getctag/></d:prop></d:propfind>");
    const MultiStatus status = reply.multiStatus();
    BookChanges changes;
    QString ctag;
    for (const DavResponse& response : status.responses()) {
        if (response.href.isEmpty())
            continue;
        // Depth 1 lists the book along with its members, and its own entry is where the ctag is
        // found.
        if (sameCollection(response.href, m_href)) {
            if (const DavProperty* property = response.property(CalendarServerNs, u"getctag"))
                ctag = property->text;
            continue;
        }
        if (!isCollection(response) && response.status < 400)
            changes.present.append({response.href, etagIn(response)});
    }
    // Without a ctag the token stays empty, so the comparison below cannot match and each call
    // gives a full listing.
    changes.token = ctag.isEmpty() ? QString() : CtagPrefix + ctag;
    // An unchanged ctag, such as token "ctag:42" and getctag 42 again, means no change. The cards
    // listed must be cleared, because with `full` false the caller would take them as added or
    // changed.
    if (!changes.token.isEmpty() && changes.token == token) {
        changes.present.clear();
        return changes;
    }
    // `removed` stays empty here: a listing shows only what exists, so the caller finds deletions
    // by comparing with its own state.
    changes.full = true;
    return changes;
}

QList<RemoteCard> CardDavBook::fetch(const QStringList& hrefs)
{
    QList<RemoteCard> cards;
    // 250 hrefs make requests of 100, 100 and 50; an empty list makes none.
    for (qsizetype from = 0; from < hrefs.size(); from += BatchSize) {
        QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<card:addressbook-multiget xmlns:d=\"DAV:\" "
                          "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
                          "<d:prop><d:getetag/><card:address-data/></d:prop>";
        for (qsizetype i = from; i < std::min(hrefs.size(), from + BatchSize); ++i)
            body += "<d:href>" + hrefs[i].toHtmlEscaped().toUtf8() + "</d:href>";
        body += "</card:addressbook-multiget>";
        const DavReply reply = m_client.send({"REPORT",
                                              DavHref::url(m_client.origin(), m_href),
                                              body,
                                              "application/xml; charset=utf-8",
                                              {{"Depth", "1"}}});
        const MultiStatus answer = reply.multiStatus();
        for (const DavResponse& response : answer.responses()) {
            const DavProperty* data = response.property(CardDavNs, u"address-data");
            // An entry without card data, such as one for a deleted card, is skipped, so one
            // missing card does not fail its batch.
            if (response.href.isEmpty() || !data || response.status >= 400)
                continue;
            cards.append({response.href, etagIn(response), data->text.toUtf8()});
        }
    }
    return cards;
}

WriteResult CardDavBook::create(const QString& name, const QByteArray& vcard)
{
    return put(hrefFor(name), "If-None-Match", "*", vcard);
}

WriteResult CardDavBook::update(const QString& href, const QString& etag, const QByteArray& vcard)
{
    return put(DavHref::canonical(href.toUtf8()), "If-Match", quoted(etag), vcard);
}

WriteResult CardDavBook::put(const QString& href, const QByteArray& condition,
                             const QByteArray& value, const QByteArray& vcard)
{
    const DavReply reply = m_client.send({"PUT",
                                          DavHref::url(m_client.origin(), href),
                                          vcard,
                                          "text/vcard; charset=utf-8",
                                          {{condition, value}}});
    // The same status means opposite things: with If-None-Match a card is in the way, with
    // If-Match it is not the version expected. If-Match also fails where no card exists, so a
    // server may report a deleted card as Changed rather than Gone.
    if (reply.status == 412)
        return {condition == "If-None-Match" ? WriteResult::Outcome::AlreadyThere
                                             : WriteResult::Outcome::Changed,
                href,
                {}};
    // Only an update can find its card gone; a 404 on create concerns the place it should go to
    // and is thrown as an error below.
    if (reply.status == 404 && condition == "If-Match")
        return {WriteResult::Outcome::Gone, href, {}};
    if (!reply.ok())
        throw DavError::fromStatus(reply.status, reply.url);
    return stored(href, reply);
}

WriteResult CardDavBook::stored(const QString& href, const DavReply& reply)
{
    WriteResult result{WriteResult::Outcome::Stored, href, {}};
    const QByteArray location = reply.header("Location");
    if (!location.isEmpty()) {
        // An empty path means that the Location is of no use, and the href asked for is kept.
        const QString moved = DavHref::path(reply.url, QString::fromUtf8(location));
        if (!moved.isEmpty())
            result.href = moved;
    }
    // A weak etag cannot be used with If-Match, and a server that changed
    // the card while storing it gives none (RFC 6352 6.3.2.3).
    const QByteArray etag = reply.header("ETag").trimmed();
    // The header is used only when the card stayed at the href asked for; otherwise a further
    // request fetches the etag from where the card is now.
    if (!etag.isEmpty() && !etag.startsWith("W/") && result.href == href)
        result.etag = QString::fromUtf8(etag);
    else
        result.etag = etagOf(result.href);
    return result;
}

QString CardDavBook::etagOf(const QString& href)
{
    const DavReply reply = m_client.propfind(
        DavHref::url(m_client.origin(), href), 0,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop>"
        "<d:getetag/></d:prop></d:propfind>");
    // A card that has vanished since the write gives an unknown etag, not an error.
    if (reply.status == 404)
        return {};
    const MultiStatus answer = reply.multiStatus();
    for (const DavResponse& response : answer.responses())
        if (response.href == href)
            return etagIn(response);
    return {};
}

WriteResult CardDavBook::remove(const QString& href, const QString& etag)
{
    const QString path = DavHref::canonical(href.toUtf8());
    const DavReply reply = m_client.send(
        {"DELETE", DavHref::url(m_client.origin(), path), {}, {}, {{"If-Match", quoted(etag)}}});
    if (reply.status == 412)
        return {WriteResult::Outcome::Changed, path, {}};
    // A card that is already gone is an outcome, so a repeated delete does not end in an
    // exception.
    if (reply.status == 404 || reply.status == 410)
        return {WriteResult::Outcome::Gone, path, {}};
    if (!reply.ok())
        throw DavError::fromStatus(reply.status, reply.url);
    return {WriteResult::Outcome::Removed, path, {}};
}
