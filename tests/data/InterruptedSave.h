#pragma once

#include "AddressGrid.h"

#include <QByteArray>
#include <QString>

#include <vector>

// What the interrupted-save suite and its saver process share: the file
// before the save, and the edits made between loading and saving it.
namespace InterruptedSave {

// A file of `rows` entries, long enough that a save writes it in several
// pieces.
inline QByteArray oldContent(int rows)
{
    QByteArray bytes = "|Name|Telefon|Adresse|Geburtstag|info|\r\n";
    for (int r = 1; r <= rows; ++r) {
        bytes += QByteArray::number(r) + "|Person " + QByteArray::number(r) + "|030 " +
                 QByteArray::number(100000 + r) + "|Hauptstra\xdf" + "e " + QByteArray::number(r) +
                 "\\r\\n10115 Berlin|" + QByteArray::number(1 + r % 28) + ".03.1970|notiz|\r\n";
    }
    return bytes;
}

// Edits of every kind the recovery record keeps: cells typed into, a row
// added, the data rows put in reverse order.
inline void edit(AddressGrid& grid)
{
    grid.setCells(1, 1, u"Änderung eins");
    grid.setCells(5, 3, u"neue Notiz\r\nzweite Zeile");
    grid.addRow();
    grid.setCells(1, grid.RowCount() - 1, u"Neu Hinzugefügt");
    std::vector<int> order(size_t(grid.RowCount() - 1));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(order.size() - 1 - i);
    grid.permuteDataRows(order);
    grid.setCells(2, 2, u"0171 999");
}

} // namespace InterruptedSave
