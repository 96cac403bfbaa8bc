#pragma once

#include "CellStore.h"

#include <cstdint>
#include <vector>

// The height of every row of a grid (0 hides a row), and which rows' heights
// changed while the grid's views wait for the end of an update. Rows are
// added at the default height.
class GridRowHeights final
{
public:
    explicit GridRowHeights(int defaultHeight)
        : m_default(defaultHeight)
    {}

    int defaultHeight() const noexcept { return m_default; }
    // The new default, given to every row.
    void setDefault(int height);

    const std::vector<int>& all() const noexcept { return m_heights; }
    int at(int row) const { return m_heights[size_t(row)]; }
    // False when the row had that height already.
    bool set(int row, int height);

    std::size_t size() const noexcept { return m_heights.size(); }
    void resize(std::size_t count) { m_heights.resize(count, m_default); }
    void append() { m_heights.push_back(m_default); }
    void dropLast() { m_heights.pop_back(); }
    void reserve(std::size_t count) { m_heights.reserve(count); }
    // Room for `count` rows, at least twice what there was: adding rows
    // one at a time stays linear.
    void reserveGrowing(std::size_t count);
    void shrinkToFit() { m_heights.shrink_to_fit(); }

    // Every row from `first` on gets `shown` when bit r % 64 of
    // mask[r / 64] is set, else `hidden`; without a mask all get `shown`.
    // Noted as changed by the words of 64 rows that changed.
    void applyMask(int first, const std::uint64_t* mask, int shown, int hidden);
    // Rows of the default height between the rows from `first` on, as
    // CellStore::insertEmptyRows places them. Built before anything moves,
    // so that running out of memory on the way changes nothing; `commit`
    // then runs, and the new heights take effect only when it returns.
    template<typename Commit>
    void insertGaps(int first, const std::vector<CellStore::RowGap>& gaps, Commit&& commit)
    {
        std::vector<int> heights = withGaps(first, gaps);
        commit();
        m_heights.swap(heights);
    }

    // The rows whose heights changed since the last take, as one range.
    void noteChanged(int first, int last);
    bool anyChanged() const noexcept { return m_changedFirst >= 0; }
    int changedFirst() const noexcept { return m_changedFirst; }
    int changedLast() const noexcept { return m_changedLast; }
    void forgetChanged() noexcept { m_changedFirst = m_changedLast = -1; }

private:
    std::vector<int> withGaps(int first, const std::vector<CellStore::RowGap>& gaps) const;

    std::vector<int> m_heights;
    int m_default;
    int m_changedFirst = -1;
    int m_changedLast = -1;
};
