#pragma once

#include "SearchResult.h"

#include <QString>
#include <QStringView>

#include <deque>

class AddressGrid;

// Hides the data rows that do not contain the search text in any cell, by
// giving them height 0. Only the ASCII letters are compared without regard
// to case; umlauts and every other character must match exactly.
//
// Only rows the grid's search index leaves can hold the text, and only
// those are read. The results for the last few texts are kept while no
// text of the grid changes: a text typed again (Backspace back to an
// earlier text) takes its rows as they are, a text that contains an
// earlier one is looked for only in the rows that held that one, from
// where it lay, and rows that held a longer text holding this one (after
// Backspace on a pasted word) hold this one without reading. Between
// keystrokes, workAhead finds the places for the latest text.
class SearchFilter final
{
public:
    void FilterStringGrid(AddressGrid& grid, QStringView searchText);

    // Works on the latest text's places until `deadlineNs` (steady clock);
    // returns whether work is left. Nothing to do when the grid's texts
    // changed since. Without the memory for the places the kept results
    // are forgotten, and nothing is left to do.
    bool workAhead(const AddressGrid& grid, qint64 deadlineNs);

    static QString asciiUpper(QStringView text);

private:
    const SearchResult& find(const AddressGrid& grid, const QString& needle);
    void dropOldPlaces();

    const AddressGrid* m_grid = nullptr;
    quint64 m_generation = 0;
    std::deque<SearchResult> m_recent; // the latest first
    // Room for the next result's places: a result that gives up its places
    // hands it on (at most two such arrays are alive).
    SearchResult::Places m_spare;
};
