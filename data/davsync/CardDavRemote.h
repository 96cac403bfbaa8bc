#pragma once

#include "RemoteBook.h"

#include <QString>

#include <memory>
#include <optional>

class CardDavBook;
class DavClient;

// The sync's other side on a CardDAV server: one address book, through
// the CardDAV room's blocking client.
//
// What it adds to the book's calls, for the sync's rules:
// - Cards come with CR LF line ends, as vCard has them (an XML answer
//   gives LF only).
// - A write the server refuses (412) may have been this program's own:
//   Qt sends a request again by itself when the connection drops after
//   the server stored it, and a sync cut off after a create runs again.
//   Where the card the server holds now reads as the one sent, the write
//   is taken as done.
// - A new card whose UID another card of the book carries (409) is
//   UidTaken, so that the sync gives it another.
class CardDavRemote final : public RemoteBook
{
public:
    CardDavRemote(std::unique_ptr<DavClient> client, const QString& bookHref);
    ~CardDavRemote() override;

    Changes changesSince(const QString& token) override;
    QList<Card> fetch(const QStringList& hrefs) override;
    Written create(const QString& name, const QByteArray& vcard) override;
    Written update(const QString& href, const QString& etag, const QByteArray& vcard) override;
    Written remove(const QString& href, const QString& etag) override;

    // LF line ends as CR LF; CR LF stays.
    static QByteArray withCrLf(const QByteArray& vcard);

private:
    // The card at `href` when it reads as `sent` (cells and UID), with its
    // etag; otherwise nothing.
    std::optional<Card> holding(const QString& href, const QByteArray& sent);

    std::unique_ptr<DavClient> m_client;
    std::unique_ptr<CardDavBook> m_book;
};
