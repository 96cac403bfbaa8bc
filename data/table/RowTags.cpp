/*
 * Keeps the tags in a vector that may end before the table does; at() reads 0 past its end, so
 * nothing here needs the table's row count. permuted and withGaps build new tags and leave these
 * alone, while the other operations change them in place.
 */
#include "RowTags.h"

#include <algorithm>

void RowTags::set(int row, std::uint32_t tag)
{
    if (row < 0)
        return;
    if (size_t(row) >= m_tags.size()) {
        // The row reads as 0 already, so the vector need not grow.
        if (tag == 0)
            return;
        m_tags.resize(size_t(row) + 1, 0);
    }
    m_tags[size_t(row)] = tag;
}

void RowTags::clear() noexcept
{
    m_tags.clear();
    // clear() alone would keep the memory.
    m_tags.shrink_to_fit();
}

void RowTags::truncate(int count)
{
    if (size_t(std::max(count, 0)) < m_tags.size())
        m_tags.resize(size_t(std::max(count, 0)));
}

RowTags RowTags::permuted(int first, const std::vector<int>& order) const
{
    RowTags moved;
    if (m_tags.empty())
        return moved;
    moved.m_tags.assign(size_t(first) + order.size(), 0);
    for (int r = 0; r < first; ++r)
        moved.m_tags[size_t(r)] = at(r);
    for (size_t i = 0; i < order.size(); ++i)
        moved.m_tags[size_t(first) + i] = at(first + order[i]);
    return moved;
}

void RowTags::keepOnly(int first, const std::vector<bool>& kept)
{
    if (m_tags.empty())
        return;
    // `to` never overtakes the row being read, so no tag is lost. With first 1 and kept {false,
    // true, true}, rows 2 and 3 move to 1 and 2, and the tags are cut to 3.
    size_t to = size_t(first);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]) {
            const std::uint32_t tag = at(first + int(i));
            if (to < m_tags.size())
                m_tags[to] = tag;
            ++to;
        }
    }
    truncate(int(to));
}

RowTags RowTags::withGaps(int first, const std::vector<CellStore::RowGap>& gaps) const
{
    RowTags result;
    if (m_tags.empty())
        return result;
    std::vector<std::uint32_t>& moved = result.m_tags;
    moved.reserve(m_tags.size());
    for (int r = 0; r < first; ++r)
        moved.push_back(at(r));
    int from = first;
    for (const CellStore::RowGap& gap : gaps) {
        for (int i = 0; i < gap.kept; ++i)
            moved.push_back(at(from++));
        moved.insert(moved.end(), size_t(gap.empty), 0u);
    }
    for (; size_t(from) < m_tags.size(); ++from)
        moved.push_back(at(from));
    return result;
}
