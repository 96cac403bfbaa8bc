/*
 * Copies a table's texts, row tags and tag UIDs into a separate table, either a fresh one or one
 * prepared by room(). The copy is sized first and then filled row by row inside one update, with
 * the tag UIDs set after that update has ended.
 */
#include "TableCopy.h"

#include "AddressGrid.h"

#include <algorithm>
#include <vector>

std::unique_ptr<AddressGrid> TableCopy::room(int columns, qsizetype rows, qsizetype chars)
{
    auto room = std::make_unique<AddressGrid>();
    room->setColCount(columns);
    room->reserve(rows, chars);
    room->touchRoom();
    return room;
}

// Takes ownership of `into` and hands it back filled.
std::unique_ptr<AddressGrid> TableCopy::of(const AddressGrid& grid,
                                           std::unique_ptr<AddressGrid> into)
{
    std::unique_ptr<AddressGrid> copy = into ? std::move(into) : std::make_unique<AddressGrid>();
    const int columns = grid.ColCount();
    copy->setColCount(columns);
    copy->reserve(grid.RowCount(), grid.store().textLength());
    copy->setRowCount(grid.RowCount());
    std::vector<qsizetype> ends(size_t(std::max(columns, 0)));
    {
        // A row at a time, its cells in one piece: the copy is taken in the
        // window's thread, between two keystrokes.
        const AddressGrid::Update update(*copy);
        for (int row = 0; row < grid.RowCount(); ++row) {
            const QStringView text = grid.rowText(row);
            // setRowCount() has already made the empty rows, so their text needs no copying; their
            // tags are still copied below.
            if (!text.isEmpty()) {
                const std::uint32_t* const cellEnds = grid.cellEnds(row);
                // Widens the cell ends to the type setRowText() takes, reusing one buffer for all
                // rows.
                for (int col = 0; col < columns; ++col)
                    ends[size_t(col)] = qsizetype(cellEnds[col]);
                copy->setRowText(row, text, ends.data(), columns);
            }
            if (const std::uint32_t tag = grid.rowTag(row))
                copy->setRowTag(row, tag);
        }
    }
    copy->setTagUids(grid.tagUids());
    return copy;
}
