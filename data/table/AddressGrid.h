#pragma once

#include "CellStore.h"
#include "GridJournal.h"
#include "GridModel.h"
#include "RowTags.h"
#include "RowWatcher.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class GridUpdate;

// The one store of all entries: a table of text cells addressed as
// Cells(col, row), with a header row, a number column, row heights and
// column widths. The texts themselves live in a CellStore; what views see
// of them, and when they hear of changes, is the GridModel's; the grid
// adds the rules, the current row, and who else hears of its changes.
class AddressGrid final : public GridModel
{
    Q_OBJECT

public:
    explicit AddressGrid(QObject* parent = nullptr);
    ~AddressGrid() override;

    // --- The grid's own interface -------------------------------------
    int RowCount() const noexcept { return m_store.rowCount(); }
    void setRowCount(int count);
    int ColCount() const noexcept { return m_store.colCount(); }
    void setColCount(int count);
    void setFixedRows(int count);
    void setFixedCols(int count);

    QString Cells(int col, int row) const { return cellView(col, row).toString(); }
    // Valid until the next change of the grid.
    QStringView cellView(int col, int row) const { return m_store.cellView(col, row); }
    void setCells(int col, int row, QStringView text);
    // Replaces the first `count` cells of `row`; the others keep their text.
    void setRowCells(int row, const QStringView* cells, int count);
    // The same for cells that lie side by side in `text`, cell c ending at
    // ends[c] (ascending, within `text`), as a reader prepares them; a row
    // whose other cells are empty takes them in one copy.
    void setRowText(int row, QStringView text, const qsizetype* ends, int count);
    // Adds a row at the end, as setRowCount(RowCount() + 1) does, and gives
    // it these cells as setRowText() does.
    void appendRowText(QStringView text, const qsizetype* ends, int count);
    // The texts themselves, for scans over many rows.
    const CellStore& store() const noexcept { return m_store; }
    // The whole row's text, all cells side by side, and where each one ends.
    QStringView rowText(int row) const { return m_store.rowText(row); }
    const std::uint32_t* cellEnds(int row) const { return m_store.cellEnds(row); }

    int Row() const noexcept { return m_row; }
    // A program move: announces the change first (rowChanging) so the window
    // can run its selection handling, then moves. Same row does nothing.
    void setRow(int row);
    // Follows a move the view already made; announces nothing beforehand.
    void syncRow(int row);

    // An update for the length of a scope, ended however the scope ends.
    using Update = GridUpdate;

    void renumber();
    // Every data row holds its number, as the caller has checked: the next
    // renumbering looks only at rows changed or added after this.
    void assumeNumbered() noexcept { m_numberedTo = RowCount(); }
    void fillSample();
    void addRow();
    void DeleteAllEmptyRows();
    // Inserts empty rows of the default height between the rows from
    // `first` on, as CellStore::insertEmptyRows places them: a load that
    // failed puts back the empty rows it had left out.
    void insertEmptyRows(int first, const std::vector<CellStore::RowGap>& gaps);
    bool isRowEmpty(int row) const { return m_store.isRowEmpty(row); }

    // Puts the data rows in the given order: position i receives the row
    // that was at data row order[i] + 1. Heights stay with positions.
    void permuteDataRows(const std::vector<int>& order);

    void reserve(qsizetype rows, qsizetype chars);
    // Takes the memory of that room now, in the calling thread.
    void touchRoom() noexcept { m_store.touchRoom(); }
    // Leaves the header row and one empty data row, and gives back the
    // memory that the other rows held.
    void dropDataRows();

    // The number a room above the table gave the row (0: none). It moves
    // with the row through sorts, rows added and removed and the dropping
    // of empty rows, and is never saved.
    std::uint32_t rowTag(int row) const noexcept { return m_tags.at(row); }
    void setRowTag(int row, std::uint32_t tag);
    bool anyRowTagged() const noexcept { return m_tags.any(); }
    void clearRowTags() noexcept
    {
        m_tags.clear();
        m_tagUids = {};
    }
    // What each tag stands for outside this program, where the room that
    // tags the rows knows it (a contact's UID): tag t is `uids[t - 1]`.
    // Carried with the tags and gone with them; empty for an untagged row.
    void setTagUids(QStringList uids) noexcept { m_tagUids = std::move(uids); }
    const QStringList& tagUids() const noexcept { return m_tagUids; }
    QString rowUid(int row) const;

    // Changes whenever a text, the number of rows or columns, or the order of
    // the rows changes; results computed from the texts stay valid while it
    // stays the same.
    quint64 generation() const noexcept { return m_generation; }

    // Tells `journal` of every later change by setCells, setRowCount and
    // permuteDataRows (nullptr: nobody). The bulk operations a load uses
    // are not told; a journal starts after the load.
    void setJournal(GridJournal* journal) noexcept { m_journal = journal; }

    // Hands `watcher` every later change of the rows' texts and order,
    // and owns it; one watcher at a time.
    void setRowWatcher(std::unique_ptr<RowWatcher> watcher);
    RowWatcher* rowWatcher() const noexcept { return m_watcher.get(); }

Q_SIGNALS:
    void rowChanging(int newRow);
    void rowChanged(int row);
    // The row watcher has rows to take in again (the rows were reordered,
    // or many texts changed): work for idle time.
    void rowWatcherBehind();

protected:
    void updateEnding() override;

private:
    void rowCellsChanged(int row);
    void resizeRows(int count);
    void cellChanged(int col, int row);
    void numberMayChange(int row) noexcept
    {
        m_numberedTo = std::min(m_numberedTo, std::max(row, 1));
    }
    void clampCurrentRow();
    void checkRowWatcher();

    RowTags m_tags;
    QStringList m_tagUids;
    std::unique_ptr<RowWatcher> m_watcher;
    int m_row = 1;
    // Rows 1 to m_numberedTo - 1 hold their numbers.
    int m_numberedTo = 1;

    GridJournal* m_journal = nullptr;
    quint64 m_generation = 0;
};

#include "GridUpdate.h"
