#pragma once

class CellStore;

// Hears of every change to the rows' texts and order, in step with the
// change, for a room above the table that keeps something computed from
// the texts (the search's index of which rows can hold a text). The table
// announces; it need not know who listens.
class RowWatcher
{
public:
    virtual ~RowWatcher() = default;

    // The store's rows from `count` on were dropped, or empty rows were
    // added up to `count`.
    virtual void rowCountChanged(int count) = 0;
    // The texts of `row` changed.
    virtual void rowChanged(const CellStore& store, int row) = 0;
    // The same during an update of the grid (GridUpdate): the watcher may
    // wait with it until updateEnded(), where it takes in all such rows
    // in one go, before the views hear of the changes, or leaves them for
    // idle time (behind()).
    virtual void rowChangedInUpdate(const CellStore& store, int row) { rowChanged(store, row); }
    virtual void updateEnded(const CellStore& store) { (void)store; }
    // The texts of many rows from `row` on are about to change: taking
    // them in again later in one go is cheaper than one by one now.
    virtual void rowsChangeFrom(int row) = 0;
    // Rows moved, or every row changed: whatever was computed is void.
    virtual void allRowsChanged() = 0;
    // Whether rows of the `rowCount` there are wait to be taken in.
    virtual bool behind(int rowCount) const = 0;
};
