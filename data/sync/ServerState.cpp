#include "ServerState.h"

#include "CardPatch.h"
#include "SyncUid.h"

#include <QSet>

ServerState::Card ServerState::cardOf(const RemoteBook::Card& fetched)
{
    Card card{fetched.href, fetched.etag, fetched.vcard, CardPatch::read(fetched.vcard),
              CardPatch::uidOf(fetched.vcard)};
    if (card.uid.isEmpty())
        card.uid = SyncUid::forHref(fetched.href);
    return card;
}

std::optional<ServerState::Card> ServerState::fetchOne(RemoteBook& remote, const QString& href)
{
    const QList<RemoteBook::Card> cards = remote.fetch({href});
    for (const RemoteBook::Card& card : cards) {
        if (card.href == href)
            return cardOf(card);
    }
    return std::nullopt;
}

ServerState::ServerState(RemoteBook& remote, const std::vector<SyncRecord>& records,
                         const QString& token, const std::vector<bool>& wanted)
    : m_known(records.size())
{
    QHash<QString, size_t> byHref;
    for (size_t i = 0; i < records.size(); ++i)
        byHref.insert(records[i].href, i);

    const RemoteBook::Changes changes = remote.changesSince(token);
    m_token = changes.token;
    QStringList fetchHrefs;
    QSet<QString> unknown;
    QStringList unknownOrder;
    std::vector<QString> listedEtag(records.size());
    std::vector<bool> listed(records.size(), false);
    for (const RemoteBook::Entry& entry : changes.present) {
        const auto found = byHref.constFind(entry.href);
        if (found == byHref.cend()) {
            if (!unknown.contains(entry.href)) {
                unknown.insert(entry.href);
                unknownOrder.append(entry.href);
            }
            continue;
        }
        listed[*found] = true;
        listedEtag[*found] = entry.etag;
    }
    const QSet<QString> removed(changes.removed.cbegin(), changes.removed.cend());
    qsizetype present = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        // A full listing names every card: one it lacks is gone. A list of
        // changes names what changed and what went.
        const bool gone = changes.full ? !listed[i] : removed.contains(records[i].href);
        if (gone && !listed[i]) {
            m_known[i].change = Change::Gone;
            continue;
        }
        ++present;
        const bool changed = listed[i] && listedEtag[i] != records[i].etag;
        if (changed)
            m_known[i].change = Change::Changed;
        if (changed || (i < wanted.size() && wanted[i]))
            fetchHrefs.append(records[i].href);
    }
    m_cardCount = present + unknownOrder.size();
    fetchHrefs += unknownOrder;
    if (fetchHrefs.isEmpty())
        return;

    QHash<QString, Card> fetched;
    for (const RemoteBook::Card& card : remote.fetch(fetchHrefs))
        fetched.insert(card.href, cardOf(card));
    for (size_t i = 0; i < records.size(); ++i) {
        Known& known = m_known[i];
        if (known.change == Change::Gone)
            continue;
        const auto card = fetched.constFind(records[i].href);
        if (card == fetched.cend()) {
            // Listed, then removed before it could be read.
            if (known.change == Change::Changed)
                known.change = Change::Gone;
            continue;
        }
        known.card = *card;
        if (known.change == Change::Changed && FileForm::hashes(card->contact) == records[i].synced)
            known.change = Change::Touched;
        // A card that no longer reads as an entry is not taken for one
        // whose every cell was emptied; it is looked at again next time.
        if (known.change == Change::Changed && card->contact == Contact())
            known.change = Change::None;
    }
    for (const QString& href : unknownOrder) {
        const auto card = fetched.constFind(href);
        // A card that reads as no entry at all (no name, no number, nothing)
        // has no row to go into; it stays on the server as it is.
        if (card != fetched.cend() && !(card->contact == Contact()))
            m_added.push_back(*card);
    }
}
