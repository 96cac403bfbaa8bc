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
            m_added.push_back({row, FileForm::of(GridContacts::at(grid, row)), {}});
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
    // The same content twice gets two UIDs, each the same every time.
    QHash<std::uint64_t, int> seen;
    for (NewRow& row : m_added) {
        const FileForm::Hashes hashes = FileForm::hashes(row.contact);
        ContentDigest digest;
        digest.add(reinterpret_cast<const char*>(hashes.data()), sizeof hashes);
        row.uid = SyncUid::forNew(row.contact, seen[digest.result()]++);
    }
}
