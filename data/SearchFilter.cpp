#include "SearchFilter.h"

#include "AddressGrid.h"
#include "TextFinder.h"

#include <algorithm>

namespace {

inline char16_t upper(char16_t c) noexcept
{
    return char16_t(c - (char16_t(c - u'a') < 26u ? 32 : 0));
}

// The header row is back at its own height whatever happened; declared
// after the grid's update so that it runs before the update ends.
class HeaderRowBack final
{
public:
    explicit HeaderRowBack(AddressGrid& grid)
        : m_grid(grid)
    {}
    ~HeaderRowBack() { m_grid.setRowHeights(0, AddressGrid::HeaderRowHeight); }
    HeaderRowBack(const HeaderRowBack&) = delete;
    HeaderRowBack& operator=(const HeaderRowBack&) = delete;

private:
    AddressGrid& m_grid;
};

// Results of this many texts are kept.
constexpr size_t KeptResults = 8;

// The rows left by the index lie apart, and waiting for memory for each
// one in turn costs more than reading it. Candidates are gathered this many
// words (of 64 rows) at a time, small enough for their text to stay in the
// processor's cache, and touched in a first pass: a row read from where an
// earlier text was found needs about two cache lines, one read from its
// start about as many as most rows have.
constexpr size_t BatchWords = 8;
constexpr int HintedLines = 2;
constexpr int WholeLines = 6;

} // namespace

QString SearchFilter::asciiUpper(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (const QChar c : text)
        *out++ = upper(c.unicode());
    return result;
}

const SearchFilter::Found& SearchFilter::find(const AddressGrid& grid, const QString& needle)
{
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
        if (it->needle == needle) {
            std::rotate(m_recent.begin(), it, it + 1);
            return m_recent.front();
        }
    }
    // Of the earlier texts inside this one, the longest leaves the fewest
    // rows to read.
    const Found* within = nullptr;
    for (const Found& earlier : m_recent) {
        if (needle.contains(earlier.needle) &&
            (!within || earlier.needle.size() > within->needle.size()))
            within = &earlier;
    }

    const int rows = grid.RowCount();
    Found found{needle, std::vector<std::uint64_t>(size_t((rows + 63) / 64)), {}};
    std::uint64_t* words = found.rows.data();
    const size_t wordCount = found.rows.size();
    const SearchIndex& index = grid.searchIndex();
    const SearchIndex::Needle bits = index.needle(needle);
    const int indexed = std::min(index.indexedRows(), rows);
    index.candidates(bits, words);
    // Rows not indexed yet are read.
    for (int r = indexed; r < rows; ++r)
        words[r / 64] |= std::uint64_t(1) << (r % 64);
    words[0] &= ~std::uint64_t(1); // the header row is never searched
    if (within) {
        for (size_t w = 0; w < wordCount; ++w)
            words[w] &= within->rows[w];
    }
    // The index alone answers for the rows it covers.
    const size_t exactWords = bits.exact() ? size_t(indexed / 64) : 0;

    // The rows of word w whose candidate bit is already the answer.
    const auto exactRows = [&](size_t w) -> std::uint64_t {
        if (!bits.exact() || w * 64 >= size_t(indexed))
            return 0;
        return w * 64 + 64 <= size_t(indexed) ? ~std::uint64_t(0)
                                              : (std::uint64_t(1) << (indexed % 64)) - 1;
    };
    // A row holding the new text holds the earlier one inside it, at or
    // after where that was found first: the new text starts no earlier
    // than that place less the earlier text's place in the new one.
    const bool hinted = within && !within->at.empty() && !bits.exact();
    const qsizetype withinOffset = hinted ? needle.indexOf(within->needle) : 0;
    size_t withinRank = 0; // rows of `within` before the current word

    const CellStore& store = grid.store();
    const int cols = store.colCount();
    const TextFinder finder(needle);
    struct ToRead
    {
        int row;
        qsizetype from;
    };
    std::vector<ToRead> toRead;
    toRead.reserve(BatchWords * 64);
    for (size_t first = exactWords; first < wordCount; first += BatchWords) {
        const size_t end = std::min(wordCount, first + BatchWords);
        toRead.clear();
        for (size_t w = first; w < end; ++w) {
            const std::uint64_t withinRows = hinted ? within->rows[w] : 0;
            for (std::uint64_t m = words[w] & ~exactRows(w); m != 0; m &= m - 1) {
                const int bit = __builtin_ctzll(m);
                qsizetype from = 0;
                if (hinted) {
                    const std::uint64_t before = withinRows & ((std::uint64_t(1) << bit) - 1);
                    from =
                        qsizetype(within->at[withinRank + size_t(__builtin_popcountll(before))]) -
                        withinOffset;
                }
                toRead.push_back({int(w * 64) + bit, std::max<qsizetype>(from, 0)});
            }
            withinRank += size_t(__builtin_popcountll(withinRows));
            words[w] &= exactRows(w);
        }
        std::uint32_t touched = 0;
        for (const ToRead& next : toRead)
            touched += store.touchRow(next.row, next.from, hinted ? HintedLines : WholeLines);
        // What was read must count for something, or the compiler drops it.
        asm volatile("" : : "r"(touched));
        for (const ToRead& next : toRead) {
            const qsizetype at =
                finder.find(store.rowData(next.row), store.rowEnds(next.row), cols, next.from);
            if (at >= 0) {
                words[next.row / 64] |= std::uint64_t(1) << (next.row % 64);
                if (!bits.exact())
                    found.at.push_back(std::uint16_t(std::min<qsizetype>(at, UINT16_MAX)));
            }
        }
    }

    if (m_recent.size() == KeptResults)
        m_recent.pop_back();
    m_recent.push_front(std::move(found));
    return m_recent.front();
}

void SearchFilter::FilterStringGrid(AddressGrid& grid, QStringView searchText)
{
    const QString needle = asciiUpper(searchText);
    const int standard = grid.DefaultRowHeight();
    if (m_grid != &grid || m_generation != grid.generation())
        m_recent.clear();
    {
        AddressGrid::Update update(grid);
        HeaderRowBack headerRow(grid);
        grid.setRowHeights(0, standard);
        if (needle.isEmpty())
            grid.setRowHeightsByMask(1, nullptr, standard, 0);
        else
            grid.setRowHeightsByMask(1, find(grid, needle).rows.data(), standard, 0);
    }
    m_grid = &grid;
    m_generation = grid.generation();
}
