#pragma once

#include <QString>
#include <QStringView>

class AddressGrid;

// Hides the data rows that do not contain the search text in any cell, by
// giving them height 0. Only the ASCII letters are compared without regard
// to case; umlauts and every other character must match exactly.
class SearchFilter final
{
public:
    static void FilterStringGrid(AddressGrid& grid, QStringView searchText);

    static QString asciiUpper(QStringView text);
    // Whether some cell of `row` contains `upperNeedle` (already ASCII upper
    // case, not empty), comparing the cell's ASCII upper case.
    static bool rowMatches(const AddressGrid& grid, int row, QStringView upperNeedle);
};
