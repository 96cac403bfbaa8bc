/*
 * Holds one height per row and a single range covering the rows whose heights changed. Bulk
 * changes through applyMask widen that range by themselves; set and setDefault only write heights
 * and leave the range as it is. withGaps builds a new list beside the old one, which insertGaps
 * swaps in after its commit has run.
 */
#include "GridRowHeights.h"

#include <algorithm>

void GridRowHeights::setDefault(int height)
{
    m_default = height;
    std::fill(m_heights.begin(), m_heights.end(), height);
}

bool GridRowHeights::set(int row, int height)
{
    if (m_heights[size_t(row)] == height)
        return false;
    m_heights[size_t(row)] = height;
    return true;
}

void GridRowHeights::reserveGrowing(std::size_t count)
{
    if (m_heights.capacity() < count)
        m_heights.reserve(std::max(count, m_heights.capacity() * 2));
}

void GridRowHeights::applyMask(int first, const std::uint64_t* mask, int shown, int hidden)
{
    // Without a branch per row: whether a row changes is as good as random
    // after a search. Changes are noted per word of 64 rows.
    const int rows = int(m_heights.size());
    int* heights = m_heights.data();
    for (int begin = std::max(first, 0); begin < rows;) {
        // Each pass stays within one mask word: from first = 70 with 200 rows the passes are 70 to
        // 127, 128 to 191 and 192 to 199.
        const int end = std::min(rows, (begin / 64 + 1) * 64);
        const std::uint64_t bits = mask ? mask[begin / 64] : ~std::uint64_t(0);
        int differs = 0;
        for (int r = begin; r < end; ++r) {
            const int height = (bits >> (r % 64)) & 1 ? shown : hidden;
            differs |= heights[r] ^ height;
            heights[r] = height;
        }
        if (differs != 0)
            noteChanged(begin, end - 1);
        begin = end;
    }
}

std::vector<int> GridRowHeights::withGaps(int first,
                                          const std::vector<CellStore::RowGap>& gaps) const
{
    size_t added = 0;
    for (const CellStore::RowGap& gap : gaps)
        added += size_t(gap.empty);
    std::vector<int> heights;
    heights.reserve(m_heights.size() + added);
    // Needs first within 0 and the row count, and the kept rows must not run past the end. Heights
    // 5, 6, 7 with first = 1 and one gap {1, 2} become 5, 6, default, default, 7.
    heights.insert(heights.end(), m_heights.begin(), m_heights.begin() + first);
    auto from = m_heights.begin() + first;
    for (const CellStore::RowGap& gap : gaps) {
        heights.insert(heights.end(), from, from + gap.kept);
        from += gap.kept;
        heights.insert(heights.end(), size_t(gap.empty), m_default);
    }
    heights.insert(heights.end(), from, m_heights.end());
    return heights;
}

void GridRowHeights::noteChanged(int first, int last)
{
    m_changedFirst = m_changedFirst < 0 ? first : std::min(m_changedFirst, first);
    m_changedLast = std::max(m_changedLast, last);
}
