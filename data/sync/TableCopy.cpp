#include "TableCopy.h"

#include "AddressGrid.h"

std::unique_ptr<AddressGrid> TableCopy::of(const AddressGrid& grid)
{
    auto copy = std::make_unique<AddressGrid>();
    const int columns = grid.ColCount();
    copy->setColCount(columns);
    copy->setRowCount(grid.RowCount());
    {
        const AddressGrid::Update update(*copy);
        for (int row = 0; row < grid.RowCount(); ++row) {
            for (int col = 0; col < columns; ++col) {
                const QStringView text = grid.cellView(col, row);
                if (!text.isEmpty())
                    copy->setCells(col, row, text);
            }
            if (const std::uint32_t tag = grid.rowTag(row))
                copy->setRowTag(row, tag);
        }
    }
    copy->setTagUids(grid.tagUids());
    return copy;
}
