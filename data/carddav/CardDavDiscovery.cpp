/*
 * Finds the address books behind the URL set up and makes new ones. discover() goes from that URL
 * to the principal, from there to the home collection, and lists the books in it, skipping steps
 * the server has already answered. Each single question goes through ask(), which picks the
 * response that belongs to the address asked. isBook and infoOf turn responses into book
 * descriptions for discovery, for describe and, through it, for a newly created book.
 */
#include "CardDavDiscovery.h"

#include "DavClient.h"
#include "DavError.h"
#include "DavHref.h"
#include "MultiStatus.h"

using namespace Qt::StringLiterals;

namespace {

// One set of properties serves the Depth 0 questions and the Depth 1 listing, so isBook, infoOf
// and firstHref can work on any of the answers.
const QByteArray Properties =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\" "
    "xmlns:cs=\"http://calendarserver.org/ns/\"><d:prop>"
    "<d:resourcetype/><d:displayname/><d:current-user-principal/>"
    "<card:addressbook-home-set/><d:supported-report-set/><cs:getctag/><d:sync-token/>"
    "</d:prop></d:propfind>";

QString withSlash(QString href)
{
    if (!href.endsWith(u'/'))
        href += u'/';
    return href;
}

// "/dav/home" and "/dav/home/" count as the same place.
bool sameCollection(const QString& a, const QString& b)
{
    return withSlash(a) == withSlash(b);
}

// A name for a path segment: letters and digits as they are, anything else '-'.
QString slug(const QString& displayName)
{
    // "Meine Bücher" becomes "meine-b-cher": each character outside ASCII gives a '-' as well,
    // which keeps the segment free of anything that needs encoding.
    QString slug;
    for (const QChar c : displayName.toLower())
        slug += (c.unicode() < 128 && c.isLetterOrNumber()) ? c : u'-';
    // Only an empty display name gives an empty slug, since every character adds one.
    return slug.isEmpty() ? u"adressbuch"_s : slug;
}

} // namespace

CardDavDiscovery::CardDavDiscovery(DavClient& client)
    : m_client(client)
{}

// Returns false only if `mayFail` is set and the status says that nothing useful is there; every
// other failure throws. On true, `answer` and `answeredHref` are filled.
bool CardDavDiscovery::ask(const QString& href, DavResponse& answer, QString& answeredHref,
                           bool mayFail)
{
    const DavReply reply = m_client.propfind(DavHref::url(m_client.origin(), href), 0, Properties);
    if (reply.status != 207) {
        // A status outside this list, such as 401 or 500, throws even for a candidate that may
        // fail, so the search does not pass over it.
        if (mayFail && (reply.status == 404 || reply.status == 405 || reply.status == 403 ||
                        reply.status == 400 || reply.status == 501))
            return false;
        throw DavError::fromStatus(reply.status, reply.url);
    }
    const MultiStatus status = reply.multiStatus();
    // Taken from the reply's URL, not from `href`, so that the matching below and discover()'s
    // comparison with the principal use the address that answered.
    answeredHref = DavHref::path(reply.url, reply.url.path(QUrl::FullyEncoded));
    for (const DavResponse& response : status.responses()) {
        if (sameCollection(response.href, answeredHref)) {
            answer = response;
            return true;
        }
    }
    if (status.responses().isEmpty())
        throw DavError(DavError::Kind::Protocol,
                       u"Der Server %1 beantwortet die Frage nach %2 nicht."_s.arg(
                           m_client.origin().host(), DavError::shown(reply.url)));
    // No response names the address that answered, so the first one stands in for it.
    answer = status.responses().first();
    return true;
}

QString CardDavDiscovery::firstHref(const DavResponse& response, QStringView ns,
                                    QStringView name) const
{
    const DavProperty* property = response.property(ns, name);
    if (!property)
        return {};
    if (!property->hrefs.isEmpty())
        return property->hrefs.first();
    // Reached only when the property holds no href on this server. The exception carries the other
    // server's address, so a caller can offer it.
    if (!property->foreignHrefs.isEmpty()) {
        const QUrl target = property->foreignHrefs.first();
        throw DavError(DavError::Kind::ForeignHost,
                       u"Der Server verweist auf %1, einen anderen Server als den eingerichteten "
                       u"(%2). Bitte das Konto mit dieser Adresse einrichten."_s.arg(
                           DavError::shown(target), m_client.origin().host()))
            .withTarget(target);
    }
    return {};
}

DiscoveryResult CardDavDiscovery::discover()
{
    const QString start = DavHref::canonical(m_client.origin().path(QUrl::FullyEncoded).toLatin1());
    QStringList candidates;
    // The well-known path is tried only for a URL without a path of its own; any other path is
    // asked alone.
    if (start == u"/")
        candidates << u"/.well-known/carddav"_s;
    candidates << start;

    // The well-known path counts only where it leads somewhere: a server
    // may answer it without naming a principal, and the root may still.
    DavResponse answer;
    QString answered;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // The last candidate must not fail quietly: its error is the one the caller gets to see.
        const bool last = i + 1 == candidates.size();
        if (!ask(candidates[i], answer, answered, !last))
            continue;
        // Stops at the first answer that leads on. The last answer is taken even if it names
        // nothing, and the fallback for the home below deals with that.
        if (last || isBook(answer) || answer.property(DavNs, u"current-user-principal") ||
            answer.property(CardDavNs, u"addressbook-home-set"))
            break;
    }

    DiscoveryResult result;
    // The URL is itself a book, so neither principal nor home is looked up.
    if (isBook(answer)) {
        result.direct = true;
        result.books.append(infoOf(answer));
        return result;
    }
    result.principal = firstHref(answer, DavNs, u"current-user-principal");
    result.home = firstHref(answer, CardDavNs, u"addressbook-home-set");
    // The principal is asked only if the first answer named no home, and not if it is the very
    // address that has just answered, which would repeat the question.
    if (result.home.isEmpty() && !result.principal.isEmpty() &&
        !sameCollection(result.principal, answered)) {
        DavResponse principal;
        QString principalHref;
        if (ask(result.principal, principal, principalHref, false))
            result.home = firstHref(principal, CardDavNs, u"addressbook-home-set");
    }
    // Without a home the books are looked for under the principal, or else under the address that
    // answered: with neither named, "/dav/" is searched itself.
    if (result.home.isEmpty())
        result.home = result.principal.isEmpty() ? answered : result.principal;
    result.home = withSlash(result.home);
    result.books = booksIn(result.home);
    return result;
}

QList<AddressBookInfo> CardDavDiscovery::booksIn(const QString& home)
{
    const DavReply reply = m_client.propfind(DavHref::url(m_client.origin(), home), 1, Properties);
    QList<AddressBookInfo> books;
    const MultiStatus answer = reply.multiStatus();
    // Depth 1 also returns the home itself and other collections in it; isBook keeps only the
    // address books.
    for (const DavResponse& response : answer.responses())
        if (!response.href.isEmpty() && isBook(response))
            books.append(infoOf(response));
    return books;
}

AddressBookInfo CardDavDiscovery::describe(const QString& bookHref)
{
    DavResponse answer;
    QString answered;
    // With `mayFail` false this either fills `answer` or throws, so the result needs no check.
    ask(bookHref, answer, answered, false);
    if (!isBook(answer))
        throw DavError(DavError::Kind::NotFound, u"%1 ist kein Adressbuch."_s.arg(DavError::shown(
                                                     DavHref::url(m_client.origin(), bookHref))));
    return infoOf(answer);
}

bool CardDavDiscovery::isBook(const DavResponse& response)
{
    const DavProperty* type = response.property(DavNs, u"resourcetype");
    return type && type->contains(CardDavNs, u"addressbook");
}

// A property the server left out keeps its default: empty text, or no sync-collection.
AddressBookInfo CardDavDiscovery::infoOf(const DavResponse& response)
{
    AddressBookInfo info;
    info.href = withSlash(response.href);
    if (const DavProperty* name = response.property(DavNs, u"displayname"))
        info.displayName = name->text;
    if (const DavProperty* reports = response.property(DavNs, u"supported-report-set"))
        info.syncCollection = reports->contains(DavNs, u"sync-collection");
    if (const DavProperty* ctag = response.property(CalendarServerNs, u"getctag"))
        info.ctag = ctag->text;
    if (const DavProperty* token = response.property(DavNs, u"sync-token"))
        info.syncToken = token->text;
    return info;
}

AddressBookInfo CardDavDiscovery::createAddressBook(const QString& home, const QString& displayName)
{
    // The collection gets its type and display name in the request that makes it. The name is
    // escaped, because a '&' or '<' in it would break the XML.
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<d:mkcol xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop>"
        "<d:resourcetype><d:collection/><card:addressbook/></d:resourcetype><d:displayname>" +
        displayName.toHtmlEscaped().toUtf8() + "</d:displayname></d:prop></d:set></d:mkcol>";
    const QString base = withSlash(home) + slug(displayName);
    // The name "Kunden" tries kunden, then kunden-2 up to kunden-9. Only a 405 leads to the next
    // attempt.
    for (int attempt = 1; attempt <= 9; ++attempt) {
        const QString href = withSlash(
            DavHref::canonical((attempt == 1 ? base : base + u'-' + QString::number(attempt))
                                   .toUtf8()
                                   .toPercentEncoding("/")));
        const DavReply reply = m_client.send({"MKCOL",
                                              DavHref::url(m_client.origin(), href),
                                              body,
                                              "application/xml; charset=utf-8",
                                              {}});
        // Asks the server what it made instead of assuming it, and throws if the new collection is
        // no address book.
        if (reply.ok())
            return describe(href);
        // 405: something is there already.
        if (reply.status != 405)
            throw DavError::fromStatus(reply.status, reply.url);
    }
    throw DavError(DavError::Kind::Conflict,
                   u"Der Server %1 hat keinen freien Namen für ein neues Adressbuch."_s.arg(
                       m_client.origin().host()));
}

// Finds a book by display name or else by the last part of its path, ignoring case. The result
// points into `books` and is valid only as long as that list is; null means no match or no clear
// one.
const AddressBookInfo* CardDavDiscovery::choose(const QList<AddressBookInfo>& books,
                                                const QString& name)
{
    const auto pick = [&](auto nameOf) -> const AddressBookInfo* {
        const AddressBookInfo* chosen = nullptr;
        for (const AddressBookInfo& book : books) {
            if (nameOf(book).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // A second match makes the name ambiguous, and this round then chooses nothing. Two
            // books shown as "Kunden" at /a/kunden/ and /a/kunden-2/ fail by display name, but the
            // path round finds the first.
            if (chosen)
                return nullptr;
            chosen = &book;
        }
        return chosen;
    };
    if (const AddressBookInfo* byName =
            pick([](const AddressBookInfo& b) { return b.displayName; }))
        return byName;
    return pick([](const AddressBookInfo& b) {
        AddressBookInfo bare = b;
        // Without a display name, name() falls back to the path; clearing it in a copy leaves the
        // caller's list as it is.
        bare.displayName.clear();
        return bare.name();
    });
}
