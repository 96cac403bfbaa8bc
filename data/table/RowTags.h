#pragma once

#include "CellStore.h"

#include <cstdint>
#include <vector>

// A number for each row that moves with the row's text: through sorts,
// rows added and removed, and the clean-up that drops empty rows. A room
// above the table says with it which entry a row stands for; the table
// only carries it along. Rows nobody tagged hold 0, and until the first
// tag is set the tags take no memory at all.
class RowTags final
{
public:
    std::uint32_t at(int row) const noexcept
    {
        return row >= 0 && size_t(row) < m_tags.size() ? m_tags[size_t(row)] : 0;
    }
    void set(int row, std::uint32_t tag);
    bool any() const noexcept { return !m_tags.empty(); }
    void clear() noexcept;

    // The rows from `count` on were dropped.
    void truncate(int count);
    // The tags once row first + i holds what first + order[i] held. Made
    // before the rows move, so that running out of memory leaves both as
    // they were.
    RowTags permuted(int first, const std::vector<int>& order) const;
    // The rows from `first` on that `kept` says stay move up over the
    // others, keeping their order.
    void keepOnly(int first, const std::vector<bool>& kept);
    // The tags once empty rows come in between the rows from `first` on,
    // as CellStore::insertEmptyRows places them.
    RowTags withGaps(int first, const std::vector<CellStore::RowGap>& gaps) const;

private:
    // Shorter than the table when the last rows are untagged.
    std::vector<std::uint32_t> m_tags;
};
