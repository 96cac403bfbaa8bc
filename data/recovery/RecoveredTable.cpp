#include "RecoveredTable.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "FileVersion.h"
#include "RecoveryReport.h"
#include "UserError.h"

#include <vector>

namespace {

// Whether the shown table was loaded from the record's base.
bool showsTheBase(const AbandonedRecord& record, const FileVersion& loaded)
{
    if (record.base() != AbandonedRecord::Base::AddressFile)
        return false;
    const std::optional<WholeFile::Digest>& base = record.baseContent();
    if (!base)
        return !loaded.exists(); // the sample, still without a file
    return loaded.exists() && loaded.hasDigest() && loaded.size() == base->size &&
           loaded.digest() == base->digest;
}

// The base as the window shows it after a start: a file without any entry
// keeps one empty row, and no file gives the sample.
void loadBase(const AbandonedRecord& record, AddressGrid& table)
{
    table.setRowCount(AddressFile::RowCountX);
    table.setColCount(AddressFile::ColCountX);
    const std::optional<WholeFile::Digest>& base = record.baseContent();
    if (!base) {
        table.fillSample();
        return;
    }
    const LoadResult loaded = AddressFile::LoadStringGridFromFile(table, record.baseFile());
    // Changed in the moment since it was found: no longer the content.
    if (!loaded.version.hasDigest() || loaded.version.size() != base->size ||
        loaded.version.digest() != base->digest)
        throw UserError(RecoveryReport::baseChanged(record.baseFile()));
    if (table.RowCount() < 2) {
        table.setRowCount(2);
        table.renumber();
    }
}

void copyRows(const AddressGrid& from, AddressGrid& to)
{
    to.setRowCount(from.RowCount());
    std::vector<QStringView> cells(size_t(from.ColCount()));
    for (int r = 0; r < from.RowCount(); ++r) {
        for (int c = 0; c < from.ColCount(); ++c)
            cells[size_t(c)] = from.cellView(c, r);
        to.setRowCells(r, cells.data(), from.ColCount());
    }
}

} // namespace

RecoveredTable::Outcome RecoveredTable::restore(const AbandonedRecord& record, AddressGrid& shown,
                                                const FileVersion& loaded)
{
    if (record.base() == AbandonedRecord::Base::Lost)
        throw UserError(RecoveryReport::baseLost(record.path()));
    if (showsTheBase(record, loaded)) {
        AddressGrid::Update update(shown);
        RecoveryLog::replay(record.content().changes, shown);
        return Outcome::OntoTheFile;
    }
    AddressGrid table;
    loadBase(record, table);
    RecoveryLog::replay(record.content().changes, table);
    AddressGrid::Update update(shown);
    copyRows(table, shown);
    return Outcome::AsAWhole;
}
