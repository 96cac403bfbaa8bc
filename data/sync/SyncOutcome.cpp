#include "SyncOutcome.h"

#include "AddressGrid.h"
#include "FileForm.h"
#include "GridContacts.h"
#include "RowIdentity.h"
#include "SyncTracking.h"

#include <QHash>

#include <algorithm>

namespace {

using Cells = std::array<bool, 5>;

Cells differing(const Contact& a, const Contact& b)
{
    Cells cells{};
    for (size_t c = 0; c < 5; ++c)
        cells[c] = a.*FileForm::Cells[c] != b.*FileForm::Cells[c];
    return cells;
}

bool any(const Cells& cells)
{
    return std::find(cells.begin(), cells.end(), true) != cells.end();
}

bool empty(const Contact& contact)
{
    return contact == Contact();
}

// A row of the copy as the table holds it now.
struct Place
{
    int row = 0;
    // What the copy held, and the cells the user changed since.
    Contact before;
    Cells edited{};
};

// Takes the rows out of the table (ascending) as the editing operations
// do, so that the crash record can follow: the rows moved to the end, then
// cut off. Tags and heights go with the rows.
void removeRows(AddressGrid& grid, const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    const int dataRows = grid.RowCount() - 1;
    std::vector<int> order;
    order.reserve(size_t(dataRows));
    size_t next = 0;
    for (int row = 1; row <= dataRows; ++row) {
        if (next < rows.size() && rows[next] == row)
            ++next;
        else
            order.push_back(row - 1);
    }
    for (const int row : rows)
        order.push_back(row - 1);
    grid.permuteDataRows(order);
    grid.setRowCount(grid.RowCount() - int(rows.size()));
}

} // namespace

void SyncOutcome::tagNewRows(AddressGrid& grid, size_t records)
{
    std::uint32_t next = RowIdentity::tagOf(records);
    for (int row = 1; row < grid.RowCount(); ++row)
        next = std::max(next, grid.rowTag(row) + 1);
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (grid.rowTag(row) == 0)
            grid.setRowTag(row, next++);
    }
}

int SyncOutcome::Applied::rowAfter(int row) const
{
    const auto at = std::lower_bound(removed.begin(), removed.end(), row);
    if (at != removed.end() && *at == row)
        return 0;
    return row - int(at - removed.begin());
}

SyncOutcome::Applied SyncOutcome::applyTo(AddressGrid& grid, const AddressGrid& copy,
                                          SyncTracking& tracking) const
{
    // Everything is read before anything changes: `copy` may be `grid`.
    QHash<std::uint32_t, int> rowOfTag;
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (const std::uint32_t tag = grid.rowTag(row))
            rowOfTag.insert(tag, row);
    }
    QHash<int, Place> places;
    const auto place = [&](int copyRow) -> Place {
        const auto found = places.constFind(copyRow);
        if (found != places.cend())
            return *found;
        Place at;
        const std::uint32_t tag = copy.rowTag(copyRow);
        at.row = tag != 0 ? rowOfTag.value(tag, 0) : 0;
        if (at.row != 0) {
            at.before = GridContacts::at(copy, copyRow);
            at.edited = differing(GridContacts::at(grid, at.row), at.before);
        }
        places.insert(copyRow, at);
        return at;
    };

    Applied applied;
    std::vector<std::pair<int, Contact>> writes;
    for (const auto& [copyRow, wanted] : rowUpdates) {
        const Place at = place(copyRow);
        if (at.row == 0)
            continue;
        const Contact now = GridContacts::at(grid, at.row);
        Contact cells = wanted;
        for (size_t c = 0; c < 5; ++c) {
            if (at.edited[c])
                cells.*FileForm::Cells[c] = now.*FileForm::Cells[c];
        }
        applied.keptEdits += any(at.edited);
        if (!(cells == now))
            writes.emplace_back(at.row, cells);
    }
    for (const int copyRow : rowDeletes) {
        const Place at = place(copyRow);
        if (at.row == 0)
            continue;
        if (any(at.edited))
            ++applied.keptEdits;
        else
            applied.removed.push_back(at.row);
    }
    std::sort(applied.removed.begin(), applied.removed.end());

    // Each contact's row, or -1 for one added at the end, and its record.
    std::vector<int> rows(contacts.size(), -1);
    std::vector<SyncRecord> kept;
    kept.reserve(contacts.size());
    QList<Contact> appended;
    for (size_t i = 0; i < contacts.size(); ++i) {
        const Kept& contact = contacts[i];
        SyncRecord record = contact.record;
        const Place at = contact.row != 0 ? place(contact.row) : Place();
        if (at.row != 0) {
            rows[i] = at.row;
            const Contact before = FileForm::of(at.before);
            const Cells brought = differing(contact.content, before);
            const FileForm::Hashes common = FileForm::hashes(before);
            Cells both{};
            for (size_t c = 0; c < 5; ++c)
                both[c] = at.edited[c] && brought[c];
            if (any(both) && empty(GridContacts::at(grid, at.row)) &&
                !contact.etagBefore.isEmpty()) {
                // Emptied here while the server changed it: the next sync's
                // removal finds a newer version and brings it back.
                record.etag = contact.etagBefore;
            }
            for (size_t c = 0; c < 5; ++c) {
                if (both[c])
                    record.synced[c] = common[c];
            }
        } else {
            appended.append(contact.content);
        }
        kept.push_back(std::move(record));
    }

    {
        const AddressGrid::Update update(grid);
        for (const auto& [row, cells] : writes) {
            for (int c = 0; c < 5; ++c)
                grid.setCells(c + 1, row, cells.*FileForm::Cells[c]);
        }
        removeRows(grid, applied.removed);
        int next = GridContacts::append(grid, appended);

        grid.clearRowTags();
        for (size_t i = 0; i < kept.size(); ++i) {
            const int row = rows[i] > 0 ? applied.rowAfter(rows[i]) : next++;
            kept[i].row = row;
            kept[i].place = SyncRecord::Place::Row;
            grid.setRowTag(row, RowIdentity::tagOf(i));
        }
        grid.setTagUids(RowIdentity::uidsOf(kept));
        grid.renumber();
    }
    tracking.records() = std::move(kept);
    tracking.token() = token;
    return applied;
}
