#include "TableState.h"

#include "AddressGrid.h"
#include "ContentDigest.h"
#include "FileForm.h"
#include "GridContacts.h"
#include "RowIdentity.h"
#include "SyncUid.h"

#include <QHash>

TableState::TableState(const AddressGrid& grid, const std::vector<SyncRecord>& records)
    : m_known(records.size())
{
    std::vector<int> rowOf(records.size(), 0);
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (grid.isRowEmpty(row))
            continue;
        ++m_entries;
        const std::uint32_t tag = grid.rowTag(row);
        if (tag != 0 && RowIdentity::recordOf(tag) < records.size())
            rowOf[RowIdentity::recordOf(tag)] = row;
        else
            m_added.push_back({row, FileForm::of(GridContacts::at(grid, row)), {}, {}});
    }
    for (size_t i = 0; i < records.size(); ++i) {
        Known& known = m_known[i];
        const SyncRecord& record = records[i];
        if (record.place == SyncRecord::Place::Unlocated) {
            known.change = Change::Missing;
        } else if (record.place == SyncRecord::Place::DeletedHere || rowOf[i] == 0) {
            known.change = Change::Deleted;
        } else {
            known.row = rowOf[i];
            known.contact = FileForm::of(GridContacts::at(grid, known.row));
            known.change =
                FileForm::hashes(known.contact) == record.synced ? Change::None : Change::Changed;
        }
    }
    if (m_added.empty())
        return;
    // A new entry's card carries the UID an export gives the row, so that
    // an export before this sync and one after it agree. Its name on the
    // server is made from its content and its place among rows alike: a
    // sync that failed half-way and runs again sends it to the same name,
    // where the server refuses a second card, while the UID of a row can
    // change meanwhile (a sort puts another entry of the name before it).
    const std::vector<QString> uids = GridContacts::uids(grid);
    QHash<std::uint64_t, int> seen;
    for (NewRow& row : m_added) {
        row.uid = uids[size_t(row.row)];
        const FileForm::Hashes hashes = FileForm::hashes(row.contact);
        ContentDigest digest;
        digest.add(reinterpret_cast<const char*>(hashes.data()), sizeof hashes);
        row.name = SyncUid::fileName(SyncUid::forNew(row.contact, seen[digest.result()]++));
    }
}
