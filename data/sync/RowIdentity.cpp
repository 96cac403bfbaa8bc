/*
 * Pairs the records of a sync status with the rows of a loaded grid, and later turns those pairs
 * back into places in the saved file. Pairing goes from strict to loose: the recorded row, then
 * the whole content, then the name alone, and the tag set at one step keeps a row from being given
 * away at the next. The way back reads the same tags, so it needs the records in the order they
 * were tagged in. Row 0 stands for no row throughout.
 */
#include "RowIdentity.h"

#include "AddressGrid.h"
#include "ContentDigest.h"
#include "GridContacts.h"

#include <QHash>

#include <deque>

namespace {

// Reads the hashes as raw bytes, so that all cells together make one key; a difference in a single
// cell gives another key.
std::uint64_t combined(const FileForm::Hashes& hashes)
{
    ContentDigest digest;
    digest.add(reinterpret_cast<const char*>(hashes.data()), sizeof hashes);
    return digest.result();
}

// The untagged rows by a key, each list in row order, taken from the front.
class FreeRows final
{
public:
    void add(std::uint64_t key, int row) { m_rows[key].push_back(row); }

    // The first row under `key` that is still untagged, or 0.
    int take(std::uint64_t key, const AddressGrid& grid)
    {
        const auto found = m_rows.find(key);
        if (found == m_rows.end())
            return 0;
        std::deque<int>& rows = found.value();
        // A row tagged since the lists were built, such as one found by content that also stands
        // under its name, is dropped here instead of being searched for in the other list.
        while (!rows.empty()) {
            const int row = rows.front();
            rows.pop_front();
            if (grid.rowTag(row) == 0)
                return row;
        }
        return 0;
    }

private:
    QHash<std::uint64_t, std::deque<int>> m_rows;
};

} // namespace

std::vector<SyncRecord> RowIdentity::attach(AddressGrid& grid, std::vector<SyncRecord> records,
                                            bool sameFile)
{
    grid.clearRowTags();
    grid.setTagUids(uidsOf(records));
    // Row 0 has a slot too, so that grid row numbers index it directly.
    std::vector<FileForm::Hashes> rowHashes(size_t(grid.RowCount()));
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (!grid.isRowEmpty(row))
            rowHashes[size_t(row)] = FileForm::hashes(GridContacts::at(grid, row));
    }
    // The range is checked first, since a row number out of the status may lie beyond the table
    // just loaded.
    const auto free = [&](int row) {
        return row >= 1 && row < grid.RowCount() && !grid.isRowEmpty(row) && grid.rowTag(row) == 0;
    };

    std::vector<size_t> lost;
    for (size_t i = 0; i < records.size(); ++i) {
        SyncRecord& record = records[i];
        // A contact deleted here must not catch a row with like content, or its deletion would be
        // forgotten.
        if (record.place == SyncRecord::Place::DeletedHere)
            continue;
        // Of two records that name the same row, the second finds it tagged and joins the lost
        // ones.
        if (sameFile && record.place == SyncRecord::Place::Row && free(record.row) &&
            rowHashes[size_t(record.row)] == record.saved) {
            grid.setRowTag(record.row, tagOf(i));
            continue;
        }
        lost.push_back(i);
    }
    if (lost.empty())
        return records;

    FreeRows byContent;
    FreeRows byName;
    // Rows go in ascending, so equal entries in rows 3 and 7 go to the first and second lost
    // record with that content.
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (free(row)) {
            byContent.add(combined(rowHashes[size_t(row)]), row);
            byName.add(rowHashes[size_t(row)][0], row);
        }
    }
    // Whole content first for every contact, so that a name never takes
    // the row that another contact's whole content would have found.
    std::vector<size_t> unnamed;
    for (const size_t i : lost) {
        if (const int row = byContent.take(combined(records[i].saved), grid)) {
            grid.setRowTag(row, tagOf(i));
            records[i].place = SyncRecord::Place::Row;
            records[i].row = row;
        } else {
            unnamed.push_back(i);
        }
    }
    for (const size_t i : unnamed) {
        if (const int row = byName.take(records[i].saved[0], grid)) {
            grid.setRowTag(row, tagOf(i));
            records[i].place = SyncRecord::Place::Row;
            records[i].row = row;
        } else {
            records[i].place = SyncRecord::Place::Unlocated;
            records[i].row = 0;
        }
    }
    return records;
}

QStringList RowIdentity::uidsOf(const std::vector<SyncRecord>& records)
{
    QStringList uids;
    uids.reserve(qsizetype(records.size()));
    for (const SyncRecord& record : records)
        uids.append(record.uid);
    return uids;
}

std::vector<SyncRecord> RowIdentity::placed(const AddressGrid& grid,
                                            std::vector<SyncRecord> records)
{
    std::vector<int> rowOf(records.size(), 0);
    std::vector<int> loadedIndex(records.size(), 0);
    int kept = 0;
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (grid.isRowEmpty(row))
            continue;
        // Untagged rows count as well, as they take up a place in the file: with row 2 empty, the
        // contact in grid row 3 is entry 2 after a load.
        ++kept;
        const std::uint32_t tag = grid.rowTag(row);
        // A tag beyond the records belongs to none of them and would index past the end.
        if (tag != 0 && recordOf(tag) < records.size()) {
            rowOf[recordOf(tag)] = row;
            loadedIndex[recordOf(tag)] = kept;
        }
    }
    for (size_t i = 0; i < records.size(); ++i) {
        SyncRecord& record = records[i];
        if (record.place != SyncRecord::Place::Row)
            continue;
        if (rowOf[i] == 0) {
            record.place = SyncRecord::Place::DeletedHere;
            record.row = 0;
            continue;
        }
        record.row = loadedIndex[i];
        // The content is read at the grid's row, while the place stored above is the one counted
        // without empty rows.
        record.saved = FileForm::hashes(FileForm::of(GridContacts::at(grid, rowOf[i])));
    }
    return records;
}
