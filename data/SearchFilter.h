#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <deque>
#include <vector>

class AddressGrid;

// Hides the data rows that do not contain the search text in any cell, by
// giving them height 0. Only the ASCII letters are compared without regard
// to case; umlauts and every other character must match exactly.
//
// Only rows the grid's search index leaves can hold the text, and only
// those are read. The rows found for the last few texts are kept while no
// text of the grid changes: a text typed again (Backspace back to an
// earlier text) takes them as they are, and a text that contains an
// earlier one is looked for only in the rows that held that one, from
// where that one was found.
class SearchFilter final
{
public:
    void FilterStringGrid(AddressGrid& grid, QStringView searchText);

    static QString asciiUpper(QStringView text);

private:
    struct Found
    {
        QString needle;
        // Bit r % 64 of rows[r / 64]: data row r holds the needle.
        std::vector<std::uint64_t> rows;
        // For the rows that were read, in row order: where the needle lies
        // first, or less when that is further than the type holds. Empty
        // when the index alone gave the rows.
        std::vector<std::uint16_t> at;
    };

    const Found& find(const AddressGrid& grid, const QString& needle);

    const AddressGrid* m_grid = nullptr;
    quint64 m_generation = 0;
    std::deque<Found> m_recent; // the latest first
};
