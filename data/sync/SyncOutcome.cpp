#include "SyncOutcome.h"

#include "AddressGrid.h"
#include "FileForm.h"
#include "GridContacts.h"
#include "RowIdentity.h"
#include "SyncTracking.h"

#include <QHash>

#include <algorithm>
#include <optional>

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

// Which of a row's five cells differ from the copy's row: compared in
// place, so that the rows nobody touched since the copy cost no more
// than a look at their texts.
Cells editedSince(const AddressGrid& grid, int row, const AddressGrid& copy, int copyRow)
{
    Cells cells{};
    for (int c = 0; c < 5; ++c)
        cells[size_t(c)] = grid.cellView(c + 1, row) != copy.cellView(c + 1, copyRow);
    return cells;
}

bool rowEmpty(const AddressGrid& grid, int row)
{
    for (int c = 1; c <= 5; ++c) {
        if (!grid.cellView(c, row).isEmpty())
            return false;
    }
    return true;
}

// A row of the copy as the table holds it now: where it is, and the cells
// the user changed since the copy.
struct Place
{
    int row = 0;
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
    return carryOut(grid, plan(grid, copy), tracking);
}

SyncOutcome::Plan SyncOutcome::plan(const AddressGrid& grid, const AddressGrid& copy) const
{
    // Everything is read before anything changes: `copy` may be `grid`.
    QHash<std::uint32_t, int> rowOfTag;
    rowOfTag.reserve(grid.RowCount());
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (const std::uint32_t tag = grid.rowTag(row))
            rowOfTag.insert(tag, row);
    }
    // Each of the copy's rows is looked up once, by its number.
    std::vector<std::optional<Place>> places(size_t(std::max(copy.RowCount(), 0)));
    const auto place = [&](int copyRow) -> Place {
        std::optional<Place>* const cached =
            copyRow > 0 && size_t(copyRow) < places.size() ? &places[size_t(copyRow)] : nullptr;
        if (cached && *cached)
            return **cached;
        Place at;
        const std::uint32_t tag =
            copyRow > 0 && copyRow < copy.RowCount() ? copy.rowTag(copyRow) : 0;
        at.row = tag != 0 ? rowOfTag.value(tag, 0) : 0;
        if (at.row != 0)
            at.edited = editedSince(grid, at.row, copy, copyRow);
        if (cached)
            *cached = at;
        return at;
    };

    Plan plan;
    Applied& applied = plan.applied;
    // Only the cells whose text changes: every other one stays untouched,
    // and the crash record and the search hear of no more than that.
    std::vector<Plan::CellWrite>& writes = plan.writes;
    for (const auto& [copyRow, wanted] : rowUpdates) {
        const Place at = place(copyRow);
        if (at.row == 0)
            continue;
        applied.keptEdits += any(at.edited);
        for (int c = 0; c < 5; ++c) {
            const QString& text = wanted.*FileForm::Cells[c];
            if (!at.edited[size_t(c)] && grid.cellView(c + 1, at.row) != text)
                writes.push_back({at.row, c + 1, &text});
        }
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
    std::vector<int>& rows = plan.rows;
    rows.assign(contacts.size(), -1);
    std::vector<SyncRecord>& kept = plan.records;
    kept.reserve(contacts.size());
    QList<Contact>& appended = plan.appended;
    for (size_t i = 0; i < contacts.size(); ++i) {
        const Kept& contact = contacts[i];
        kept.push_back(contact.record);
        if (contact.row == 0) {
            appended.append(contact.content);
            continue;
        }
        const Place at = place(contact.row);
        if (at.row == 0) {
            appended.append(contact.content);
            continue;
        }
        rows[i] = at.row;
        // A row nobody changed since the copy takes the record as decided.
        if (!any(at.edited))
            continue;
        SyncRecord& record = kept.back();
        const Contact before = FileForm::of(GridContacts::at(copy, contact.row));
        const Cells brought = differing(contact.content, before);
        const FileForm::Hashes common = FileForm::hashes(before);
        Cells both{};
        for (size_t c = 0; c < 5; ++c)
            both[c] = at.edited[c] && brought[c];
        if (any(both) && rowEmpty(grid, at.row) && !contact.etagBefore.isEmpty()) {
            // Emptied here while the server changed it: the next sync's
            // removal finds a newer version and brings it back.
            record.etag = contact.etagBefore;
        }
        for (size_t c = 0; c < 5; ++c) {
            if (both[c])
                record.synced[c] = common[c];
        }
    }

    plan.uids = RowIdentity::uidsOf(kept);
    return plan;
}

SyncOutcome::Applied SyncOutcome::carryOut(AddressGrid& grid, Plan plan,
                                           SyncTracking& tracking) const
{
    const Applied& applied = plan.applied;
    const std::vector<int>& rows = plan.rows;
    std::vector<SyncRecord>& kept = plan.records;
    {
        const AddressGrid::Update update(grid);
        for (const Plan::CellWrite& write : plan.writes)
            grid.setCells(write.col, write.row, *write.text);
        removeRows(grid, applied.removed);
        int next = GridContacts::append(grid, plan.appended);

        grid.clearRowTags();
        for (size_t i = 0; i < kept.size(); ++i) {
            const int row = rows[i] > 0 ? applied.rowAfter(rows[i]) : next++;
            kept[i].row = row;
            kept[i].place = SyncRecord::Place::Row;
            grid.setRowTag(row, RowIdentity::tagOf(i));
        }
        grid.setTagUids(std::move(plan.uids));
        grid.renumber();
    }
    tracking.records() = std::move(kept);
    tracking.token() = token;
    return std::move(plan.applied);
}
