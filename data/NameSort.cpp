/*
 * Sorts the grid's data rows by the text in column 1. One collation key is built per row, a vector
 * of row positions is sorted by those keys, and the grid is rearranged once, after the order is
 * final. The sort itself knows nothing of grids: it moves integers and asks a callback how two of
 * them compare.
 */
#include "NameSort.h"

#include "AddressGrid.h"

#include <QCollator>

#include <numeric>
#include <utility>

namespace {

class PartitionSort final
{
public:
    PartitionSort(std::vector<int>& items, const std::function<int(int, int)>& compare)
        : m_items(items)
        , m_compare(compare)
    {}

    // Both bounds are inclusive. With values 3, 1, 2 the pivot is the middle 1: 3 and 1 are
    // swapped, the left part is done, and the pair 3, 2 is put right by the two-item case.
    void sort(int l, int r)
    {
        while (l < r) {
            if (r - l == 1) {
                if (cmp(l, r) > 0)
                    std::swap(m_items[size_t(l)], m_items[size_t(r)]);
                return;
            }
            int i = l;
            int j = r;
            int p = (l + r) >> 1;
            do {
                while (i != p && cmp(i, p) < 0)
                    ++i;
                while (j != p && cmp(j, p) > 0)
                    --j;
                if (i <= j) {
                    if (i != j)
                        std::swap(m_items[size_t(i)], m_items[size_t(j)]);
                    // The pivot is tracked by position, so when the swap moves it, p must follow,
                    // or the later comparisons would run against another item.
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            // Recurse into the smaller side, loop over the larger one.
            if (j - l > r - i) {
                // The recursion takes at most half of the range, which keeps the nesting near log2
                // of the item count even for lopsided partitions.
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
    int cmp(int a, int b) const { return m_compare(m_items[size_t(a)], m_items[size_t(b)]); }

    std::vector<int>& m_items;
    const std::function<int(int, int)>& m_compare;
};

} // namespace

void NameSort::sortItems(std::vector<int>& items, const std::function<int(int, int)>& compare)
{
    if (items.size() > 1)
        PartitionSort(items, compare).sort(0, int(items.size()) - 1);
}

void NameSort::SortStringGridByName(AddressGrid& grid, const QLocale& locale)
{
    const int n = grid.RowCount() - 1;
    if (n <= 1)
        return;

    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    // One collation key per row, computed once: comparing keys gives the
    // same sign as comparing the names with the collator.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(n));
    for (int k = 1; k <= n; ++k) {
        const QStringView name = grid.cellView(1, k);
        // The number is compared as text, so among rows without a name "~10" comes before "~2".
        keys.push_back(
            collator.sortKey(name.isEmpty() ? QStringLiteral("~%1").arg(k) : name.toString()));
    }
    // Positions count from 0 while data rows start at 1: entry 0 stands for grid row 1.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    sortItems(order, [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]); });
    grid.permuteDataRows(order);
}
