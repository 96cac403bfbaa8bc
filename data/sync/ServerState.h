#pragma once

#include "Contact.h"
#include "RemoteBook.h"
#include "SyncStatus.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// What the server holds now against what the last sync left: for each
// known contact whether its card changed or is gone, and the cards nobody
// here knows yet, each fetched and read. One listing and one fetch.
class ServerState final
{
public:
    struct Card
    {
        QString href;
        QString etag;
        QByteArray vcard;
        // Its cells in the address file's form, and the UID it carries.
        Contact contact;
        QString uid;
    };

    enum class Change
    {
        None,
        // A new version whose cells differ from the last sync's.
        Changed,
        // A new version that reads as the last sync's: only its etag moved.
        Touched,
        Gone,
    };

    struct Known
    {
        Change change = Change::None;
        // Fetched where it changed or where `wanted` asked for it.
        std::optional<Card> card;
    };

    // `wanted`: the records whose card is needed even where it did not
    // change (to patch an edit into it, or to put a contact back here).
    ServerState(RemoteBook& remote, const std::vector<SyncRecord>& records, const QString& token,
                const std::vector<bool>& wanted);

    const Known& known(size_t record) const { return m_known[record]; }
    // Cards no record knows, in the order the server listed them.
    const std::vector<Card>& added() const noexcept { return m_added; }
    const QString& token() const noexcept { return m_token; }
    // How many cards the server holds now.
    qsizetype cardCount() const noexcept { return m_cardCount; }

    // Reads one card again (after the server refused a write because it
    // changed); nullopt when it is gone.
    static std::optional<Card> fetchOne(RemoteBook& remote, const QString& href);
    static Card cardOf(const RemoteBook::Card& fetched);

private:
    std::vector<Known> m_known;
    std::vector<Card> m_added;
    QString m_token;
    qsizetype m_cardCount = 0;
};
