/*
 * Passes the sync's calls on to a CardDavBook and turns its results into RemoteBook's types. A
 * refused create or update goes through holding(), which fetches the card and compares it with the
 * one sent; remove() has no such second look.
 */
#include "CardDavRemote.h"

#include "CardDavBook.h"
#include "CardPatch.h"
#include "DavClient.h"
#include "DavError.h"

// The book is built on `*m_client`, so `m_client` must stay declared before `m_book`: members are
// initialised in that order and destroyed in reverse.
CardDavRemote::CardDavRemote(std::unique_ptr<DavClient> client, const QString& bookHref)
    : m_client(std::move(client))
    , m_book(std::make_unique<CardDavBook>(*m_client, bookHref))
{}

// Defined here, where both classes are complete; the header only declares them, and unique_ptr
// needs the full type to delete.
CardDavRemote::~CardDavRemote() = default;

QByteArray CardDavRemote::withCrLf(const QByteArray& vcard)
{
    QByteArray out;
    // Room for one added CR per 32 bytes, 3200 bytes reserving 3300; a card with shorter lines
    // just makes the array grow.
    out.reserve(vcard.size() + vcard.size() / 32);
    for (qsizetype i = 0; i < vcard.size(); ++i) {
        // "A\nB\r\n" becomes "A\r\nB\r\n". The test for 0 keeps a leading LF from reading before
        // the start.
        if (vcard[i] == '\n' && (i == 0 || vcard[i - 1] != '\r'))
            out += '\r';
        out += vcard[i];
    }
    return out;
}

RemoteBook::Changes CardDavRemote::changesSince(const QString& token)
{
    const BookChanges changes = m_book->changesSince(token);
    Changes out;
    out.full = changes.full;
    out.present.reserve(changes.present.size());
    for (const CardEtag& card : changes.present)
        out.present.append({card.href, card.etag});
    out.removed = changes.removed;
    out.token = changes.token;
    return out;
}

QList<RemoteBook::Card> CardDavRemote::fetch(const QStringList& hrefs)
{
    QList<Card> cards;
    cards.reserve(hrefs.size());
    for (const RemoteCard& card : m_book->fetch(hrefs))
        cards.append({card.href, card.etag, withCrLf(card.vcard)});
    return cards;
}

std::optional<RemoteBook::Card> CardDavRemote::holding(const QString& href, const QByteArray& sent)
{
    const QList<Card> cards = fetch({href});
    // An empty answer, or a card under another spelling of the href, counts as not held.
    if (cards.isEmpty() || cards.first().href != href)
        return std::nullopt;
    const Card& card = cards.first();
    if (CardPatch::read(card.vcard) == CardPatch::read(sent) &&
        CardPatch::uidOf(card.vcard) == CardPatch::uidOf(sent))
        return card;
    return std::nullopt;
}

RemoteBook::Written CardDavRemote::create(const QString& name, const QByteArray& vcard)
{
    WriteResult result;
    try {
        result = m_book->create(name, vcard);
    } catch (const DavError& error) {
        // The exception leaves no result to take the href from, so the book is asked for it. Other
        // errors go on to the caller.
        if (error.kind() == DavError::Kind::Conflict)
            return {Written::UidTaken, m_book->hrefFor(name), {}};
        throw;
    }
    if (result.outcome == WriteResult::Outcome::AlreadyThere) {
        if (const std::optional<Card> card = holding(result.href, vcard))
            return {Written::Stored, card->href, card->etag};
        return {Written::AlreadyThere, result.href, {}};
    }
    return {Written::Stored, result.href, result.etag};
}

RemoteBook::Written CardDavRemote::update(const QString& href, const QString& etag,
                                          const QByteArray& vcard)
{
    const WriteResult result = m_book->update(href, etag, vcard);
    if (result.outcome == WriteResult::Outcome::Stored)
        return {Written::Stored, result.href, result.etag};
    // Changed, or gone meanwhile: not the version given either way.
    if (result.outcome == WriteResult::Outcome::Changed) {
        // Say version "a" was replaced and the request repeated: "a" no longer matches, but the
        // card reads as sent, so its present etag is returned as that of a stored write.
        if (const std::optional<Card> card = holding(result.href, vcard))
            return {Written::Stored, card->href, card->etag};
    }
    return {Written::Changed, result.href, {}};
}

RemoteBook::Written CardDavRemote::remove(const QString& href, const QString& etag)
{
    const WriteResult result = m_book->remove(href, etag);
    switch (result.outcome) {
    case WriteResult::Outcome::Removed:
        // Stored here means that the removal was done; there is no etag left to give.
        return {Written::Stored, result.href, {}};
    case WriteResult::Outcome::Gone:
        return {Written::Gone, result.href, {}};
    default:
        return {Written::Changed, result.href, {}};
    }
}
