#pragma once

#include <QStringView>

#include <vector>

// Hears every change the editing operations make to a grid's texts and
// structure, in the order they happen, so that the same changes can be
// made again on the table they started from.
class GridJournal
{
public:
    virtual ~GridJournal() = default;

    virtual void cellChanged(int col, int row, QStringView text) = 0;
    virtual void rowCountChanged(int from, int to) = 0;
    // Data row i + 1 now holds what data row order[i] + 1 held.
    virtual void dataRowsPermuted(const std::vector<int>& order) = 0;
};
