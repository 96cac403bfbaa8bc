#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

class AddressGrid;

// Hides the data rows that do not contain the search text in any cell, by
// giving them height 0. Only the ASCII letters are compared without regard
// to case; umlauts and every other character must match exactly.
//
// Typing narrows a search: when the new text contains the previous one and
// no text of the grid changed in between, only the rows that matched before
// can match now, and only from where the previous text was found.
class SearchFilter final
{
public:
    void FilterStringGrid(AddressGrid& grid, QStringView searchText);

    static QString asciiUpper(QStringView text);
    // Whether some cell of `row` contains `upperNeedle` (already ASCII upper
    // case, not empty), comparing the cell's ASCII upper case.
    static bool rowMatches(const AddressGrid& grid, int row, QStringView upperNeedle);

private:
    const AddressGrid* m_grid = nullptr;
    quint64 m_generation = 0;
    QString m_needle;
    std::vector<std::uint32_t> m_found; // per row: where m_needle lies first, or none
};
