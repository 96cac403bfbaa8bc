#pragma once

#include "AddressGrid.h"

#include <QList>
#include <QStringList>

#include <memory>

// Builds grids from literal rows and reads them back, so a test states its
// table as data and compares whole tables.
namespace GridFixture {

using Rows = QList<QStringList>;

inline std::unique_ptr<AddressGrid> make(const Rows& rows)
{
    auto grid = std::make_unique<AddressGrid>();
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setCells(c, r, rows[r][c]);
    return grid;
}

inline Rows rows(const AddressGrid& grid)
{
    Rows result;
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.ColCount(); ++c)
            row << grid.Cells(c, r);
        result << row;
    }
    return result;
}

// One column of every row, for compact expectations.
inline QStringList column(const AddressGrid& grid, int col)
{
    QStringList result;
    for (int r = 0; r < grid.RowCount(); ++r)
        result << grid.Cells(col, r);
    return result;
}

} // namespace GridFixture
