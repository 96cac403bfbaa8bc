#pragma once

#include "PodArray.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <vector>

// The texts of a table of cells, addressed by column and row.
//
// The texts of a row lie side by side in one shared character arena, so a
// million entries cost one allocation instead of six million. A row that
// changes length moves to the end of the arena; the space it leaves is
// reclaimed once it outweighs the live text.
class CellStore final
{
public:
    // A run of rows kept in place followed by a run of empty rows that
    // insertEmptyRows puts after them.
    struct RowGap
    {
        int kept;
        int empty;
    };

    explicit CellStore(int colCount);

    int rowCount() const noexcept { return static_cast<int>(m_rowStart.size()); }
    int colCount() const noexcept { return m_colCount; }

    // Throws std::out_of_range unless the cell lies in the table.
    void checkCell(int col, int row) const
    {
        if (col < 0 || col >= m_colCount || row < 0 || row >= rowCount())
            throwOutOfRange();
    }

    // Views are valid until the next change of the store.
    QStringView cellView(int col, int row) const
    {
        checkCell(col, row);
        const std::uint32_t begin = cellBegin(row, col);
        const std::uint32_t end = m_cellEnd[size_t(row) * size_t(m_colCount) + size_t(col)];
        return QStringView(m_text.data() + m_rowStart[size_t(row)] + begin, end - begin);
    }
    QStringView rowText(int row) const
    {
        checkCell(0, row);
        return QStringView(m_text.data() + m_rowStart[size_t(row)], rowLength(row));
    }
    const std::uint32_t* cellEnds(int row) const
    {
        checkCell(0, row);
        return m_cellEnd.data() + size_t(row) * size_t(m_colCount);
    }
    bool isRowEmpty(int row) const;
    // The characters of all rows together, without the arena's dead space.
    qsizetype textLength() const noexcept { return qsizetype(m_text.size()) - m_garbage; }

    // Unchecked, for scans over many rows: the row's text and cell ends as
    // rowText and cellEnds give them.
    const char16_t* rowData(int row) const noexcept
    {
        return m_text.data() + m_rowStart[size_t(row)];
    }
    const std::uint32_t* rowEnds(int row) const noexcept
    {
        return m_cellEnd.data() + size_t(row) * size_t(m_colCount);
    }
    // Reads where the row lies and up to `lines` cache lines of its text
    // from `from` on, and returns something made of what it read. A scan
    // over rows that lie apart is bound by waiting for memory; reading the
    // next rows first in a plain loop lets the processor fetch them all at
    // once (hints to prefetch did not help on the machines tried).
    std::uint32_t touchRow(int row, qsizetype from, int lines) const noexcept
    {
        const std::uint32_t* ends = rowEnds(row);
        const qsizetype length = ends[m_colCount - 1];
        const char16_t* text = rowData(row);
        std::uint32_t sum = ends[0];
        for (qsizetype at = from; at < length && lines > 0; at += 32, --lines)
            sum += text[at];
        return sum;
    }

    // False, and nothing written, when the cell holds `text` already.
    bool setCell(int col, int row, QStringView text);
    // Replaces the first `count` cells of `row`; the others keep their text.
    void setRowCells(int row, const QStringView* cells, int count);
    // The same for cells that lie side by side in `text`, cell c ending at
    // ends[c] (ascending, within `text`); a row whose other cells are empty
    // takes them in one copy.
    void setRowText(int row, QStringView text, const qsizetype* ends, int count);

    // Adds an empty row at the end.
    void appendRow();
    // Drops the rows past `count` with their texts, or adds empty ones.
    void resizeRows(int count);
    // New columns start empty; dropped ones take their texts along.
    void setColCount(int count);
    void reserve(qsizetype rows, qsizetype chars);
    // Takes the memory of the room reserve() made; see PodArray.
    void touchRoom() noexcept;
    // Room for `count` rows in all, growing as adding rows does: resizeRows
    // up to that count then needs no memory.
    void reserveRows(int count);
    // Gives back the room that rows dropped before no longer need; the rows
    // left are copied once.
    void shrinkToFit();

    // Moves the rows from `first` on that are not empty up over the empty
    // ones, keeping their order, and returns how many rows the survivors
    // fill. The rows past that are left empty, for the caller to drop.
    int moveUpNonEmptyRows(int first);
    // From row `first` on, leaves gaps[i].kept rows as they are and then
    // inserts gaps[i].empty empty rows, for each gap in order; the rows
    // after the last gap follow.
    void insertEmptyRows(int first, const std::vector<RowGap>& gaps);
    // Position first + i receives the row that was at first + order[i];
    // order is a permutation of all rows from `first` on.
    void permuteRows(int first, const std::vector<int>& order);

private:
    [[noreturn]] static void throwOutOfRange();
    qsizetype rowLength(int row) const noexcept
    {
        return m_colCount == 0
                   ? 0
                   : m_cellEnd[size_t(row) * size_t(m_colCount) + size_t(m_colCount) - 1];
    }
    std::uint32_t cellBegin(int row, int col) const noexcept
    {
        return col == 0 ? 0 : m_cellEnd[size_t(row) * size_t(m_colCount) + size_t(col) - 1];
    }
    void writeRow(int row, const QStringView* cells, int count);
    void releaseRow(int row);
    void maybeCompact();
    void compact();

    // Grown in place: a load of unknown row count, and renumbering after
    // it, would otherwise hold an old and a new copy of each at once.
    PodArray<char16_t> m_text;
    qsizetype m_garbage = 0;
    PodArray<qsizetype> m_rowStart;
    PodArray<std::uint32_t> m_cellEnd; // m_colCount entries per row
    int m_colCount;
};
