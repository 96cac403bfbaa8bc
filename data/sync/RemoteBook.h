#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The address book on the other side, as the sync needs it: what changed,
// the cards themselves, and writes that happen only over the version the
// sync last saw. A CardDAV server is one; the sync's logic knows no more
// of it than this. Every call blocks until it is answered and throws
// UserError (with the German text) when it cannot be.
class RemoteBook
{
public:
    virtual ~RemoteBook() = default;

    struct Entry
    {
        QString href;
        QString etag;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Changes
    {
        // True: `present` lists every card there is, and a card absent from
        // it is gone (the token was empty, or the server no longer knew it).
        bool full = false;
        // Full: every card; otherwise the cards added or changed since.
        QList<Entry> present;
        // Cards removed since the token (empty when full).
        QStringList removed;
        // What to ask with next time; empty where the server has none.
        QString token;
    };
    // What changed since `token` (empty: everything there is).
    virtual Changes changesSince(const QString& token) = 0;

    struct Card
    {
        QString href;
        QString etag;
        QByteArray vcard;
    };
    // The cards at these hrefs; one that is gone meanwhile is left out.
    virtual QList<Card> fetch(const QStringList& hrefs) = 0;

    struct Written
    {
        enum Outcome
        {
            Stored,
            // Create: something stands at that name already; nothing written.
            AlreadyThere,
            // Update or remove: the card is no longer the version given;
            // nothing written.
            Changed,
            // Remove: the card is gone already.
            Gone,
            // Create: another card of the book carries the new card's UID
            // (a server that keeps UIDs unique refuses it); nothing written.
            UidTaken,
        };
        Outcome outcome = Stored;
        QString href;
        // The stored card's new version (Stored).
        QString etag;
    };
    // Stores a new card under `name` in the book, only where nothing
    // stands yet, so that sending it again after a lost answer cannot make
    // a second one.
    virtual Written create(const QString& name, const QByteArray& vcard) = 0;
    // Replaces the card only while it is still the version `etag`.
    virtual Written update(const QString& href, const QString& etag, const QByteArray& vcard) = 0;
    // Removes it only while it is still the version `etag`: Stored means
    // removed.
    virtual Written remove(const QString& href, const QString& etag) = 0;
};
