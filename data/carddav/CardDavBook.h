#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class DavClient;
struct DavReply;

// A card's place and version on the server.
struct CardEtag
{
    QString href; // canonical path (DavHref)
    QString etag; // as the server gives it, quotes included

    friend bool operator==(const CardEtag&, const CardEtag&) = default;
};

// What changed in the book since a token.
struct BookChanges
{
    // True: `present` lists every card the book holds now (a first listing,
    // a rejected token or a server without sync-collection); a card absent
    // from it is gone only if the caller's own state says it was there.
    // False: `present` holds the cards added or changed, `removed` the
    // hrefs of cards removed since the token.
    bool full = false;
    // The server no longer knew the token given (RFC 6578 valid-sync-token);
    // `full` is then true.
    bool tokenRejected = false;
    QList<CardEtag> present;
    QStringList removed;
    // What to pass next time (a sync-token, or "ctag:…" on a server without
    // sync-collection); empty when the server gives neither.
    QString token;
};

// A card fetched from the server.
struct RemoteCard
{
    QString href;
    QString etag;
    QByteArray vcard; // UTF-8; line ends may be LF where XML carried them
};

// The outcome of a write.
struct WriteResult
{
    enum class Outcome
    {
        Stored,       // create/update: the server holds these bytes now
        AlreadyThere, // create: a card is at that href already (412); nothing written
        Changed,      // update/remove: the card's etag is no longer the one given (412)
        Removed,      // remove: done
        Gone,         // update/remove: no card at that href (404)
    };
    Outcome outcome = Outcome::Stored;
    QString href; // where the card is (a Location the server gave), for Stored
    QString etag; // its etag after the write, for Stored; empty where unknown
};

// One address book collection on the server, by href. Every call blocks
// (see DavClient) and throws DavError for failures no outcome covers.
class CardDavBook final
{
public:
    // At most this many cards per addressbook-multiget.
    static constexpr int BatchSize = 100;

    CardDavBook(DavClient& client, const QString& bookHref);

    const QString& href() const { return m_href; }

    // Changes since `token` (empty for the first listing): the
    // sync-collection report where the server offers it, a PROPFIND Depth 1
    // getetag listing otherwise (the collection's getctag as token: an
    // unchanged ctag gives an empty, non-full answer). A token the server
    // rejects (403, 409 or 400) gives the full listing, tokenRejected set.
    BookChanges changesSince(const QString& token);

    // The cards at `hrefs` with their etags, by addressbook-multiget in
    // batches of BatchSize. A href the server has no card for is left out.
    QList<RemoteCard> fetch(const QStringList& hrefs);

    // PUT with If-None-Match: * at "<book><name>" (`name` unencoded, e.g.
    // "<uid>.vcf"): a retried create can never make a second card.
    WriteResult create(const QString& name, const QByteArray& vcard);
    // PUT with If-Match: `etag`.
    WriteResult update(const QString& href, const QString& etag, const QByteArray& vcard);
    // DELETE with If-Match: `etag`.
    WriteResult remove(const QString& href, const QString& etag);

    // The canonical href of `name` in this book.
    QString hrefFor(const QString& name) const;

private:
    bool syncCollection();
    BookChanges syncReport(const QString& token);
    BookChanges listing(const QString& token);
    WriteResult put(const QString& href, const QByteArray& condition, const QByteArray& value,
                    const QByteArray& vcard);
    WriteResult stored(const QString& href, const DavReply& reply);
    QString etagOf(const QString& href);

    DavClient& m_client;
    QString m_href;
    int m_syncCollection = -1; // unknown until the first listing asks
};
