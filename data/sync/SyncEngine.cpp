/*
 * Brings the address table and a remote book together, measured against the records of the last
 * sync. A SyncRun works out what changed on either side, pairs entries new on both, has the
 * deletions checked, and then writes to the server contact by contact. The table is not changed
 * meanwhile: new cell contents, rows to delete and the contacts that remain gather in a
 * SyncOutcome, which is applied once the run has ended without an exception. Every contact that
 * remains passes through finish(), and a record that never gets there drops out of the status.
 */
#include "SyncEngine.h"

#include "SyncOutcome.h"
#include "SyncQuestions.h"

#include "AddressGrid.h"
#include "CardPatch.h"
#include "CellMerge.h"
#include "ContentDigest.h"
#include "DeletionGuard.h"
#include "DuplicateCheck.h"
#include "FirstSync.h"
#include "GridContacts.h"
#include "RemoteBook.h"
#include "RowIdentity.h"
#include "ServerState.h"
#include "SyncTracking.h"
#include "SyncUid.h"
#include "TableState.h"
#include "UserError.h"

#include <QHash>
#include <QSet>

#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// A write the server refuses because the card changed meanwhile is read
// again and merged anew, this often at most.
constexpr int MaxAttempts = 3;
// A new card whose UID another card carries gets "-2", "-3", … this far.
constexpr int MaxOtherUids = 9;

// Goes into the info cell of the entry that keeps the server's version, and so onto the server
// with its card.
const QString ConflictNote = u"Konflikt beim Abgleich: Diese Fassung kam vom Server, während "
                             u"der Eintrag in Ordalis anders geändert wurde."_s;

using Card = ServerState::Card;
using Change = ServerState::Change;
using Here = TableState::Change;
using Version = SyncQuestions::Version;

// pairNewRows() takes equal keys for the same entry without comparing the cells themselves.
std::uint64_t combined(const FileForm::Hashes& hashes)
{
    ContentDigest digest;
    digest.add(reinterpret_cast<const char*>(hashes.data()), sizeof hashes);
    return digest.result();
}

bool any(const CardPatch::Cells& cells)
{
    return std::find(cells.begin(), cells.end(), true) != cells.end();
}

// Ends the whole run, not only this contact. Cards stored before it stay on the server although no
// outcome reaches the table; pairNewRows(), create() and keepConflict() are built to meet such
// cards again.
[[noreturn]] void keepsChanging(const Contact& contact)
{
    throw UserError(u"Der Kontakt „"_s + contact.name +
                    u"“ ändert sich auf dem Server fortwährend. Bitte später noch einmal "
                    u"abgleichen; die Adressdatei bleibt unverändert."_s);
}

// One sync from start to end, good for a single run(), since outcome() moves the results out. It
// refers to the grid and the token, which must outlive it.
class SyncRun final
{
public:
    SyncRun(const AddressGrid& grid, const std::vector<SyncRecord>& records, const QString& token,
            RemoteBook& remote, SyncQuestions& questions)
        : m_grid(grid)
        , m_token(token)
        , m_remote(remote)
        , m_questions(questions)
        , m_records(records)
    {}

    SyncOutcome run()
    {
        m_table.emplace(m_grid, m_records);
        for (const TableState::NewRow& row : m_table->added())
            m_newRows.push_back({row, false});
        // The table is compared before the server is asked, because ServerState fetches once, in
        // its constructor, and must know by then which unchanged cards are needed too.
        std::vector<bool> wanted(m_records.size());
        for (size_t i = 0; i < m_records.size(); ++i) {
            const Here here = m_table->known(i).change;
            wanted[i] = here == Here::Changed || here == Here::Missing;
        }
        m_server.emplace(m_remote, m_records, m_token, wanted);
        m_addedTaken.assign(m_server->added().size(), false);
        pairNewRows();
        // Nothing has been written so far, so a stop here leaves both sides as they were.
        guard();

        createNewRows();
        for (const Pair& pair : m_pairs)
            settlePair(pair);
        // Removals last: a sync cut off before them has lost nothing.
        for (size_t i = 0; i < m_records.size(); ++i) {
            // The answer rests on the two comparisons alone, which no write alters, so the two
            // loops share out the records with none handled twice.
            if (!removesOnServer(i))
                settle(i);
        }
        for (size_t i = 0; i < m_records.size(); ++i) {
            if (removesOnServer(i))
                removeOnServer(i);
        }
        // Comes after all else, because create() and keepConflict() may still claim one of these
        // cards, which would otherwise enter the table a second time.
        for (size_t a = 0; a < m_server->added().size(); ++a) {
            if (!m_addedTaken[a])
                takeAdded(a);
        }
        return outcome();
    }

private:
    struct NewRow
    {
        TableState::NewRow row;
        bool paired = false;
    };
    struct Pair
    {
        // Both numbers are indexes, into m_newRows and into the server's added cards, so neither
        // list may be reordered once pairs exist.
        size_t newRow;
        size_t added;
        // True when the hashes agree: settlePair() then sends nothing.
        bool sameContent;
    };

    // --- new on both sides ------------------------------------------------

    // A row and a card nobody knew yet that hold the same entry (a sync
    // whose answer was lost), else that the import's rule calls the same
    // person, become one contact.
    void pairNewRows()
    {
        const std::vector<Card>& added = m_server->added();
        if (added.empty() || m_newRows.empty())
            return;
        QHash<std::uint64_t, std::vector<size_t>> byContent;
        // Filled from the last row and taken from the back, so equal entries pair in table order:
        // with rows 0 and 2 alike the list is 2, 0, and the first card gets row 0.
        for (size_t r = m_newRows.size(); r-- > 0;)
            byContent[combined(FileForm::hashes(m_newRows[r].row.contact))].push_back(r);
        std::vector<size_t> rest;
        for (size_t a = 0; a < added.size(); ++a) {
            std::vector<size_t>& rows = byContent[combined(FileForm::hashes(added[a].contact))];
            if (rows.empty()) {
                rest.push_back(a);
                continue;
            }
            pair(rows.back(), a, true);
            rows.pop_back();
        }
        if (rest.empty())
            return;
        // A card that carries the UID this sync would give the row: a card
        // of an export of this book, which the phone has since changed.
        QHash<QString, size_t> byUid;
        for (size_t r = 0; r < m_newRows.size(); ++r) {
            if (!m_newRows[r].paired)
                byUid.insert(m_newRows[r].row.uid, r);
        }
        // The test does the pairing as well: a card it pairs leaves `rest`. A second card with the
        // same UID finds the row paired and stays for the duplicate check.
        std::erase_if(rest, [&](size_t a) {
            const auto found = byUid.constFind(added[a].uid);
            if (found == byUid.cend() || m_newRows[*found].paired)
                return false;
            pair(*found, a, false);
            return true;
        });
        if (rest.empty())
            return;
        // Paired rows are included, so that the positions the check returns are also indexes into
        // m_newRows; the loop below skips them.
        QList<Contact> rows;
        for (const NewRow& row : m_newRows)
            rows.append(row.row.contact);
        const DuplicateCheck check(rows);
        for (const size_t a : rest) {
            // The first match still unpaired wins. A card without one stays unclaimed and ends up
            // as a new row through takeAdded().
            for (const qsizetype r : check.matches(added[a].contact)) {
                if (!m_newRows[size_t(r)].paired) {
                    pair(size_t(r), a, false);
                    break;
                }
            }
        }
    }

    void pair(size_t row, size_t added, bool sameContent)
    {
        // Only marks the two; the merge and its write wait for settlePair(), after the guard.
        m_newRows[row].paired = true;
        m_addedTaken[added] = true;
        m_pairs.push_back({row, added, sameContent});
    }

    // --- the guard ----------------------------------------------------------

    bool removesOnServer(size_t i) const
    {
        // A card whose cells changed on the server is not removed, as settle() brings it back. One
        // where only the etag moved still is.
        const Change change = m_server->known(i).change;
        return m_table->known(i).change == Here::Deleted &&
               (change == Change::None || change == Change::Touched);
    }

    bool removesHere(size_t i) const
    {
        // Only a row left as it was follows the server's deletion; an edited one is sent back by
        // sendBack().
        return m_table->known(i).change == Here::None && m_server->known(i).change == Change::Gone;
    }

    // Counts what the run would delete on each side before it does so. The function returns
    // nothing, so only an exception, from the question or from check(), can stop the run.
    void guard() const
    {
        DeletionGuard::Deletions deletions;
        for (size_t i = 0; i < m_records.size(); ++i) {
            deletions.onServer += removesOnServer(i);
            deletions.here += removesHere(i);
        }
        deletions.entries = m_table->entries();
        deletions.contacts = qsizetype(m_records.size());
        deletions.serverEmpty = m_server->cardCount() == 0;
        if (DeletionGuard::trips(deletions) && !m_questions.deleteAnyway(deletions))
            DeletionGuard::check(deletions, false);
    }

    // --- the server's side of each change --------------------------------

    // The contact stands on the server as `content` under `href`.
    void finish(SyncRecord record, const QString& href, const QString& etag, int row,
                const Contact& content)
    {
        // Kept beside the record, since the next lines overwrite it; empty for a contact new to
        // the status.
        const QString etagBefore = record.etag;
        record.href = href;
        record.etag = etag;
        // These hashes are the base of the next sync: ServerState and merge() measure later
        // changes against them.
        record.synced = FileForm::hashes(content);
        record.place = SyncRecord::Place::Row;
        // One contact per card and per UID; a card that two paths reached
        // (a conflict's entry that a row also paired with) stays one.
        if (m_hrefs.contains(href))
            return;
        // The first to claim an href keeps it, so the order of the steps in run() decides which
        // path wins.
        m_hrefs.insert(href);
        const QString uid = record.uid;
        // With "a" and "a-2" in use the record gets "a-3". Only the record is renamed; nothing is
        // sent to the server here.
        for (int n = 2; m_uids.contains(record.uid); ++n)
            record.uid = uid + u'-' + QString::number(n);
        m_uids.insert(record.uid);
        // Row 0 means the contact has no row yet, which also holds for one that comes back after a
        // deletion or was not found.
        if (row == 0)
            ++m_summary.here.added;
        m_final.push_back({std::move(record), row, content, etagBefore});
    }

    void changeRow(int row, const Contact& from, const Contact& to)
    {
        if (from == to)
            return;
        // Noted under the grid's row number and left for the outcome; the row itself still holds
        // `from`.
        m_rowUpdates[row] = to;
        ++m_summary.here.changed;
    }

    struct Stored
    {
        QString href;
        QString etag;
        Contact content;
        // The UID the card carries (create).
        QString uid = {};
    };

    // A card found standing at a name may also be in the listing as unknown; without the mark
    // takeAdded() would try to take it in again.
    void markTaken(const QString& href)
    {
        const std::vector<Card>& added = m_server->added();
        for (size_t a = 0; a < added.size(); ++a) {
            if (added[a].href == href)
                m_addedTaken[a] = true;
        }
    }

    // Replaces `card` with what `wanted` says in the cells where they
    // differ, over the version read; a server that changed it meanwhile
    // gets its card read again and `merge` asked anew.
    template<typename Merge>
    Stored update(Card card, Contact wanted, Merge&& merge)
    {
        for (int attempt = 0;; ++attempt) {
            // Where no cell differs nothing is sent, and the etag already read stays valid.
            const CardPatch::Cells cells = CellMerge::differing(wanted, card.contact);
            if (!any(cells))
                return {card.href, card.etag, wanted};
            const QByteArray bytes = CardPatch::patched(card.vcard, wanted, cells);
            const RemoteBook::Written written = m_remote.update(card.href, card.etag, bytes);
            if (written.outcome == RemoteBook::Written::Stored) {
                ++m_summary.server.changed;
                // The cells are read back from the bytes sent, not taken from `wanted`, so that
                // the record's hashes come from the same reading ServerState gives a fetched card.
                return {written.href.isEmpty() ? card.href : written.href, written.etag,
                        CardPatch::read(bytes)};
            }
            std::optional<Card> again = ServerState::fetchOne(m_remote, card.href);
            // With three attempts the third refusal gives up, and so does a card that is gone by
            // now.
            if (!again || attempt + 1 == MaxAttempts)
                keepsChanging(wanted);
            card = std::move(*again);
            // The callers' merges start from the row's own content each time, not from the last
            // `wanted`, so a version the server has since replaced leaves nothing behind.
            wanted = merge(card);
        }
    }

    // Stores a new card under `name`, made by `card` for a UID. Where one
    // stands there already (an answer lost on the way), it is the same
    // entry sent before: taken as it is, or brought together with this
    // one. Where another card carries the UID, the card gets another.
    template<typename MakeCard>
    Stored create(const QString& name, QString uid, MakeCard&& card, const Contact& content)
    {
        // Every substitute is made from the UID first asked for, so that endings do not pile up as
        // in "-2-3".
        const QString first = uid;
        // Two separate limits: a taken UID uses up no attempt, and `other` runs from 2 to 9, which
        // gives eight substitutes before the loop ends.
        for (int attempt = 0, other = 2; attempt < MaxAttempts;) {
            // Built anew each round, because the UID is part of the bytes.
            const QByteArray bytes = card(uid);
            const RemoteBook::Written written = m_remote.create(name, bytes);
            if (written.outcome == RemoteBook::Written::Stored) {
                ++m_summary.server.added;
                return {written.href, written.etag, CardPatch::read(bytes), uid};
            }
            if (written.outcome == RemoteBook::Written::UidTaken) {
                if (other > MaxOtherUids)
                    break;
                uid = SyncUid::another(first, other++);
                continue;
            }
            ++attempt;
            std::optional<Card> there = ServerState::fetchOne(m_remote, written.href);
            if (!there)
                continue; // gone again meanwhile: try once more
            markTaken(there->href);
            // The same entry already stands there, so nothing is written and its UID is adopted,
            // which may be a substitute given by an earlier run.
            if (there->contact == content)
                return {there->href, there->etag, content, there->uid};
            ++m_summary.paired;
            Stored stored =
                update(*there, FirstSync::combined(content, there->contact),
                       [&](const Card& now) { return FirstSync::combined(content, now.contact); });
            // update() leaves the UID empty in its result, so the standing card's own is filled in
            // here.
            stored.uid = there->uid;
            return stored;
        }
        // Reached when either the attempts or the substitute UIDs are used up.
        keepsChanging(content);
    }

    void createNewRows()
    {
        for (const NewRow& newRow : m_newRows) {
            if (newRow.paired)
                continue;
            const TableState::NewRow& row = newRow.row;
            // The name stays the same even if the UID has to change, so a repeated run meets its
            // own card at that name.
            const Stored stored = create(
                row.name, row.uid,
                [&](const QString& uid) { return CardPatch::fresh(row.contact, uid); },
                row.contact);
            // The row differs from the stored card where create() combined it with one that stood
            // there already.
            changeRow(row.row, row.contact, stored.content);
            SyncRecord record;
            record.uid = stored.uid;
            finish(record, stored.href, stored.etag, row.row, stored.content);
        }
    }

    void settlePair(const Pair& pair)
    {
        const TableState::NewRow& row = m_newRows[pair.newRow].row;
        const Card& card = m_server->added()[pair.added];
        ++m_summary.paired;
        // Serves for the first merge and for each one after a refused write, always from the row
        // as it was read.
        const auto combine = [&](const Card& now) {
            return FirstSync::combined(row.contact, now.contact);
        };
        const Stored stored = pair.sameContent ? Stored{card.href, card.etag, card.contact}
                                               : update(card, combine(card), combine);
        changeRow(row.row, row.contact, stored.content);
        SyncRecord record;
        // The card's UID wins over the one meant for the row, since the card exists already and
        // update() passes no new UID.
        record.uid = card.uid;
        finish(record, stored.href, stored.etag, row.row, stored.content);
    }

    // Settles one record by what happened to it on both sides. Records that removesOnServer()
    // names do not come here.
    void settle(size_t i)
    {
        const SyncRecord& record = m_records[i];
        const ServerState::Known& known = m_server->known(i);
        const TableState::Known& item = m_table->known(i);
        switch (item.change) {
        case Here::None:
            switch (known.change) {
            case Change::None:
                finish(record, record.href, record.etag, item.row, item.contact);
                return;
            case Change::Touched:
                // The new etag is recorded although the cells are the same; with the old one the
                // card would count as a new version at the next full listing.
                finish(record, record.href, known.card->etag, item.row, item.contact);
                return;
            case Change::Changed:
                // The card is there without a check: ServerState turns a changed card it could not
                // fetch into a gone one, and calls a card touched only after reading it.
                changeRow(item.row, item.contact, known.card->contact);
                finish(record, record.href, known.card->etag, item.row, known.card->contact);
                return;
            case Change::Gone:
                // Without finish() the record goes along with the row.
                m_rowDeletes.insert(item.row);
                ++m_summary.here.deleted;
                return;
            }
            return;
        case Here::Changed:
            // Without its card (removed between listing and reading) it is
            // gone as well.
            if (known.change == Change::Gone || !known.card)
                return sendBack(i);
            return merge(i, *known.card);
        // Only cards changed or gone on the server are left in this case, the others being held
        // back for removeOnServer().
        case Here::Deleted:
            // Changed on the server: it comes back. Gone there too: done.
            if (known.change == Change::Changed) {
                ++m_summary.cameBack;
                finish(record, record.href, known.card->etag, 0, known.card->contact);
            }
            return;
        case Here::Missing:
            // The record has no row although nobody is known to have deleted it, so its card is
            // put back as a new row. If the card is gone too, the record ends here.
            if (known.change != Change::Gone && known.card) {
                ++m_summary.notFound;
                finish(record, record.href, known.card->etag, 0, known.card->contact);
            }
            return;
        }
    }

    // Changed here and on the server (or only here, the server's card as it
    // was): merged per cell. A conflict is settled as the questions answer:
    // one side's cells, or both, the server's as an entry of its own.
    void merge(size_t i, const Card& card)
    {
        const SyncRecord& record = m_records[i];
        const TableState::Known& item = m_table->known(i);
        // Kept across the rounds of update(), so that the question is put at most once for a
        // contact even when the server refuses the write.
        std::optional<Version> answer;
        const auto settled = [&](const Card& now) {
            // The base is known by its hashes alone: they show which side changed a cell, but the
            // old text is not at hand.
            CellMerge::Result result = CellMerge::merge(record.synced, item.contact, now.contact);
            if (!result.anyConflict())
                return result.merged;
            if (!answer) {
                answer = m_questions.conflict({item.contact, now.contact, result.conflicts});
                // The server's version is stored as its own entry before update() overwrites the
                // card, so a run cut off in between has not lost it.
                if (*answer == Version::Both)
                    keepConflict(record, now);
                else
                    ++m_summary.settled;
            }
            // Only this answer changes the merged cells, and only those in conflict; a cell that
            // just one side changed keeps its merged content whatever the answer.
            if (*answer == Version::Server) {
                for (size_t c = 0; c < 5; ++c) {
                    if (result.conflicts[c])
                        result.merged.*FileForm::Cells[c] = now.contact.*FileForm::Cells[c];
                }
            }
            return result.merged;
        };
        const Stored stored = update(card, settled(card), settled);
        changeRow(item.row, item.contact, stored.content);
        finish(record, stored.href, stored.etag, item.row, stored.content);
    }

    void keepConflict(const SyncRecord& record, const Card& card)
    {
        ++m_summary.conflicts;
        Contact copy = card.contact;
        // The line break is set only after existing text, so an empty info cell does not begin
        // with a blank line.
        copy.info += (copy.info.isEmpty() ? QString() : u"\r\n"_s) + ConflictNote;
        // create() compares this content with what a standing card reads as, so it has to be in
        // the file's form as well.
        copy = FileForm::of(copy);
        // Made from the record's UID and the server's cells, not from the time or a counter, so
        // that a repeated run looks for the entry under the same name.
        const QString uid = SyncUid::forConflict(record.uid, card.contact);
        const QString name = SyncUid::fileName(uid);
        // A sync cut off after it stored the entry finds it among the new
        // cards: that one is the entry.
        const std::vector<Card>& added = m_server->added();
        for (size_t a = 0; a < added.size(); ++a) {
            if (!m_addedTaken[a] && SyncUid::lastPart(added[a].href) == name) {
                m_addedTaken[a] = true;
                SyncRecord copied;
                copied.uid = added[a].uid;
                finish(copied, added[a].href, added[a].etag, 0, added[a].contact);
                return;
            }
        }
        // Only the info cell is patched. The copy starts from the server card's own bytes, as the
        // other four cells are already the ones wanted.
        const CardPatch::Cells info{false, false, false, false, true};
        const Stored stored = create(
            name, uid,
            [&](const QString& as) { return CardPatch::patched(card.vcard, copy, info, as); },
            copy);
        SyncRecord copied;
        copied.uid = stored.uid;
        finish(copied, stored.href, stored.etag, 0, stored.content);
    }

    // Changed here, gone on the server: it goes back as a card of its own.
    void sendBack(size_t i)
    {
        const SyncRecord& record = m_records[i];
        const TableState::Known& item = m_table->known(i);
        QString name = SyncUid::lastPart(record.href);
        // The old name is used again where it can be; an empty one or one with a leading dot gives
        // way to a name made from the UID.
        if (name.isEmpty() || name.startsWith(u'.'))
            name = SyncUid::fileName(record.uid);
        // The card is built from the five cells alone, as there is no server card left to patch.
        const Stored stored = create(
            name, record.uid,
            [&](const QString& uid) { return CardPatch::fresh(item.contact, uid); }, item.contact);
        changeRow(item.row, item.contact, stored.content);
        SyncRecord back = record;
        back.uid = stored.uid;
        finish(back, stored.href, stored.etag, item.row, stored.content);
    }

    void removeOnServer(size_t i)
    {
        const SyncRecord& record = m_records[i];
        const ServerState::Known& known = m_server->known(i);
        // A card whose etag alone moved was fetched, and its newer etag is needed: the record's
        // would be refused as outdated.
        const QString etag = known.card ? known.card->etag : record.etag;
        const RemoteBook::Written written = m_remote.remove(record.href, etag);
        // A card that was gone already counts as deleted too. Either way finish() is not called,
        // so the record is dropped.
        if (written.outcome != RemoteBook::Written::Changed) {
            ++m_summary.server.deleted;
            return;
        }
        // Changed meanwhile: it comes back here instead.
        if (std::optional<Card> card = ServerState::fetchOne(m_remote, record.href)) {
            // It returns as a new row, its old one having been deleted here. If the card cannot be
            // found any more, the record simply ends.
            ++m_summary.cameBack;
            finish(record, record.href, card->etag, 0, card->contact);
        }
    }

    void takeAdded(size_t a)
    {
        const Card& card = m_server->added()[a];
        SyncRecord record;
        // The UID is the card's own or, where it carries none, the one cardOf() made from its
        // href.
        record.uid = card.uid;
        finish(record, card.href, card.etag, 0, card.contact);
    }

    // --- what the table is to become ----------------------------------------

    SyncOutcome outcome()
    {
        SyncOutcome outcome;
        outcome.summary = m_summary;
        // The token comes from the listing made before this run's writes, so the next one may name
        // those cards again; with the etags just recorded they count as unchanged.
        outcome.token = m_server->token();
        outcome.contacts = std::move(m_final);
        outcome.rowUpdates = std::move(m_rowUpdates);
        outcome.rowDeletes = std::move(m_rowDeletes);
        return outcome;
    }

    const AddressGrid& m_grid;
    const QString& m_token;
    RemoteBook& m_remote;
    SyncQuestions& m_questions;
    const std::vector<SyncRecord> m_records;
    // Both comparisons are optional because run() builds them, the server's only after the
    // table's.
    std::optional<TableState> m_table;
    std::vector<NewRow> m_newRows;
    std::optional<ServerState> m_server;
    std::vector<bool> m_addedTaken;
    std::vector<Pair> m_pairs;

    // The contacts that remain, in the order they were settled, with the hrefs and UIDs they use
    // up in the two sets below.
    std::vector<SyncOutcome::Kept> m_final;
    QSet<QString> m_hrefs;
    QSet<QString> m_uids;
    std::map<int, Contact> m_rowUpdates;
    std::set<int> m_rowDeletes;
    SyncSummary m_summary;
};

} // namespace

QString SyncEngine::conflictNote()
{
    return ConflictNote;
}

// Leaves the table alone, but the server has been written to when it returns: a caller that drops
// the outcome leaves the status behind the server.
SyncOutcome SyncEngine::decide(const AddressGrid& table, const std::vector<SyncRecord>& records,
                               const QString& token, RemoteBook& remote, SyncQuestions& questions)
{
    return SyncRun(table, records, token, remote, questions).run();
}

SyncSummary SyncEngine::run(AddressGrid& grid, SyncTracking& tracking, RemoteBook& remote,
                            SyncQuestions& questions)
{
    SyncOutcome::tagNewRows(grid, tracking.records().size());
    const SyncOutcome outcome =
        decide(grid, tracking.records(), tracking.token(), remote, questions);
    // Skipped when decide() throws, so the tracking then keeps its old records and token, and the
    // next run compares against these again.
    outcome.applyTo(grid, grid, tracking);
    return outcome.summary;
}

SyncSummary SyncEngine::run(AddressGrid& grid, SyncTracking& tracking, RemoteBook& remote,
                            bool force)
{
    // For callers with nobody to ask: KeepBoth stands in for the questions and is given `force`.
    KeepBoth questions(force);
    return run(grid, tracking, remote, questions);
}
