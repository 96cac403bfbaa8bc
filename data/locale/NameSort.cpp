#include "NameSort.h"

#include "AddressGrid.h"
#include "CollationRanks.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// The partition scheme, on items that carry what they are compared by, with
// a comparison the compiler can inline. It is not stable, and the order of
// equal keys is what users see, so it is kept exactly. The pivot item keeps
// its value while it moves, so it is compared by value; P follows it as in
// the scheme.
template<typename Item, typename Compare>
class PartitionSort final
{
public:
    PartitionSort(Item* items, const Compare& compare)
        : m_items(items)
        , m_compare(compare)
    {}

    void sort(int l, int r)
    {
        while (l < r) {
            if (r - l == 1) {
                if (m_compare(m_items[l], m_items[r]) > 0)
                    std::swap(m_items[l], m_items[r]);
                return;
            }
            int i = l;
            int j = r;
            int p = (l + r) >> 1;
            const Item pivot = m_items[p];
            do {
                while (i != p && m_compare(m_items[i], pivot) < 0)
                    ++i;
                while (j != p && m_compare(m_items[j], pivot) > 0)
                    --j;
                if (i <= j) {
                    if (i != j)
                        std::swap(m_items[i], m_items[j]);
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (j - l > r - i) {
                if (i < r)
                    sort(i, r);
                r = j;
            } else {
                if (l < j)
                    sort(l, j);
                l = i;
            }
        }
    }

private:
    Item* m_items;
    const Compare& m_compare;
};

// Names repeat a lot, and collating is the expensive part: each distinct
// text is kept once, in one block, and rows refer to it by number.
class DistinctTexts final
{
public:
    explicit DistinctTexts(std::size_t expected)
    {
        m_starts.reserve(expected + 1);
        m_starts.push_back(0);
        m_slots.resize(1024);
    }

    std::uint32_t add(QStringView text)
    {
        const std::uint32_t hash = hashOf(text);
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (slot.idPlusOne == 0) {
                const auto id = std::uint32_t(m_starts.size() - 1);
                m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
                m_starts.push_back(m_chars.size());
                slot = {hash, id + 1};
                if (2 * m_starts.size() > m_slots.size())
                    grow();
                return id;
            }
            if (slot.hash == hash && equals(slot.idPlusOne - 1, text))
                return slot.idPlusOne - 1;
        }
    }

    // Valid until the next add().
    std::vector<QStringView> texts() const
    {
        std::vector<QStringView> result;
        result.reserve(m_starts.size() - 1);
        for (std::size_t id = 0; id + 1 < m_starts.size(); ++id)
            result.push_back(text(id));
        return result;
    }

private:
    // Eight bytes at a time: names are short, and Qt's seeded hash costs
    // more than the rest of the lookup.
    static std::uint32_t hashOf(QStringView text)
    {
        const char16_t* units = text.utf16();
        std::size_t left = std::size_t(text.size());
        std::uint64_t h = left * 0x9E3779B97F4A7C15ULL;
        const auto mix = [&h](std::uint64_t word) {
            h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
            h ^= h >> 32;
        };
        for (; left >= 4; left -= 4, units += 4) {
            std::uint64_t word;
            std::memcpy(&word, units, sizeof word);
            mix(word);
        }
        if (left > 0) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < left; ++i)
                word |= std::uint64_t(units[i]) << (16 * i);
            mix(word);
        }
        h *= 0xC4CEB9FE1A85EC53ULL;
        return std::uint32_t(h >> 32);
    }

    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t idPlusOne = 0; // 0: free
    };

    QStringView text(std::size_t id) const
    {
        return QStringView(m_chars.data() + m_starts[id],
                           qsizetype(m_starts[id + 1] - m_starts[id]));
    }

    bool equals(std::uint32_t id, QStringView text) const
    {
        const std::size_t length = m_starts[id + 1] - m_starts[id];
        return length == std::size_t(text.size()) &&
               std::memcmp(m_chars.data() + m_starts[id], text.utf16(),
                           length * sizeof(char16_t)) == 0;
    }

    void grow()
    {
        std::vector<Slot> slots(2 * m_slots.size());
        const std::size_t mask = slots.size() - 1;
        for (const Slot& slot : m_slots) {
            if (slot.idPlusOne == 0)
                continue;
            std::size_t at = slot.hash & mask;
            while (slots[at].idPlusOne != 0)
                at = (at + 1) & mask;
            slots[at] = slot;
        }
        m_slots = std::move(slots);
    }

    std::vector<char16_t> m_chars;
    std::vector<std::size_t> m_starts;
    std::vector<Slot> m_slots;
};

// A row with the rank of its key: ranks compare as the keys do.
struct RankedRow
{
    std::uint32_t rank;
    std::uint32_t row;
};

constexpr int PrefetchAhead = 16;

inline void prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

} // namespace

void NameSort::sortItems(std::vector<int>& items, const std::function<int(int, int)>& compare)
{
    if (items.size() > 1)
        PartitionSort(items.data(), compare).sort(0, int(items.size()) - 1);
}

void NameSort::SortStringGridByName(AddressGrid& grid, const QLocale& locale)
{
    const int n = grid.RowCount() - 1;
    if (n <= 1)
        return;

    // Each row's key as a distinct text number, for now in the rank's place.
    std::vector<RankedRow> rows(static_cast<std::size_t>(n));
    DistinctTexts keys(std::min<std::size_t>(std::size_t(n), 1U << 16));
    QString nameless;
    for (int k = 1; k <= n; ++k) {
        // The names lie far apart in the grid's text; ask for the one a few
        // rows ahead while this one is hashed.
        if (k + PrefetchAhead <= n)
            prefetch(grid.cellView(1, k + PrefetchAhead).data());
        QStringView name = grid.cellView(1, k);
        if (name.isEmpty()) {
            nameless = u'~' + QString::number(k);
            name = nameless;
        }
        rows[std::size_t(k - 1)] = {keys.add(name), std::uint32_t(k - 1)};
    }
    const std::vector<std::uint32_t> ranks = CollationRanks::of(keys.texts(), locale);
    for (RankedRow& row : rows)
        row.rank = ranks[row.rank];

    const auto compare = [](const RankedRow& a, const RankedRow& b) {
        return int(a.rank > b.rank) - int(a.rank < b.rank);
    };
    PartitionSort<RankedRow, decltype(compare)>(rows.data(), compare).sort(0, n - 1);

    std::vector<int> order(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < rows.size(); ++i)
        order[i] = int(rows[i].row);
    grid.permuteDataRows(order);
}
