#include "SearchIndex.h"

#include "AddressGrid.h"

#include "CellStore.h"

#include <algorithm>
#include <bit>
#include <new>

namespace {

constexpr int CharBits = 64;
constexpr int PairBits = SearchIndex::Bits - CharBits;
constexpr int SignatureWords = SearchIndex::Bits / 64;
// Classes below this one stand for one character each (an ASCII letter in
// either case); the others are shared.
constexpr int FirstSharedClass = 51;
// Classes 51 to 63, so every class number is a valid bit of the 64 character bits.
constexpr int SharedClasses = CharBits - FirstSharedClass;

// Pairs with a bit of their own; the others share the rest.
constexpr int OwnPairBits = 416;
constexpr int SharedPairBits = PairBits - OwnPairBits;
// Rows read to find the most frequent pairs.
constexpr int SampleRows = 8192;

constexpr std::array<std::uint8_t, 256> makeLatin1Classes()
{
    std::array<std::uint8_t, 256> classes{};
    // Every character first gets a shared class; the loops below then overwrite those with a class
    // of their own, so this one has to run first.
    for (int c = 0; c < 256; ++c)
        classes[size_t(c)] = std::uint8_t(FirstSharedClass + c % SharedClasses);
    for (int c = 0; c < 26; ++c) {
        classes[size_t(u'A' + c)] = std::uint8_t(c);
        classes[size_t(u'a' + c)] = std::uint8_t(c);
    }
    for (int c = 0; c < 10; ++c)
        classes[size_t(u'0' + c)] = std::uint8_t(26 + c);
    // Ä (37) and ä (40) stay apart because a search matches umlauts exactly; in one class, a
    // needle reported as exact would also accept the other case.
    const char16_t own[] = {u' ', u'Ä', u'Ö', u'Ü', u'ä',  u'ö',  u'ü', u'ß',
                            u'.', u',', u'-', u'/', u'\r', u'\n', u'@'};
    // The own classes must end just where the shared ones begin: 26 letters, 10 digits and these
    // 15 make 51. A new entry needs FirstSharedClass raised, which leaves fewer shared classes.
    static_assert(36 + std::size(own) == FirstSharedClass);
    for (size_t i = 0; i < std::size(own); ++i)
        classes[size_t(own[i])] = std::uint8_t(36 + i);
    return classes;
}

constexpr std::array<std::uint8_t, 256> Latin1Classes = makeLatin1Classes();

inline unsigned classOf(char16_t c) noexcept
{
    // Beyond Latin-1 the remainder picks a shared class: '€' is 8364, 8364 % 13 is 5, so its class
    // is 56. Characters sharing a class look alike to the index, so a hit on one proves nothing
    // until the row is read.
    return c < 256 ? Latin1Classes[c] : unsigned(FirstSharedClass + c % SharedClasses);
}

// Calls f(-1, class) for every character of `row` and f(previous, current)
// for the classes of every two neighbouring characters inside a cell.
template<typename F>
void forEachPair(const CellStore& store, int row, F&& f)
{
    const int cols = store.colCount();
    if (cols == 0)
        return;
    const char16_t* text = store.rowText(row).utf16();
    // The ends are offsets into the row's joined text, and a cell begins where the one before it
    // ended. Cells "ab" and "c" have ends 2 and 3 and give the pair a-b, but not b-c.
    const std::uint32_t* ends = store.cellEnds(row);
    std::uint32_t begin = 0;
    for (int c = 0; c < cols; ++c) {
        const std::uint32_t end = ends[c];
        if (begin < end) {
            unsigned previous = classOf(text[begin]);
            f(-1, previous);
            for (std::uint32_t i = begin + 1; i < end; ++i) {
                const unsigned current = classOf(text[i]);
                f(-1, current);
                f(int(previous), current);
                previous = current;
            }
        }
        begin = end;
    }
}

// Row r of the input is bit r of every output word: a[k] bit j becomes
// a[j] bit k.
void transpose64(std::uint64_t (&a)[64]) noexcept
{
    std::uint64_t mask = 0x00000000FFFFFFFFull;
    // Each round swaps the upper j bits of a block in row k with the lower j bits in row k + j,
    // for j = 32, 16, 8, 4, 2, 1. The step of k passes over the rows that have bit j set, since
    // they were handled as partners.
    for (int j = 32; j != 0; j >>= 1, mask ^= mask << j) {
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & mask;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

} // namespace

SearchIndex::Needle SearchIndex::needle(QStringView upperText) const
{
    Needle needle;
    const char16_t* text = upperText.utf16();
    const qsizetype size = upperText.size();
    if (size == 0)
        return needle;
    std::vector<std::uint16_t>& bits = needle.m_bits;
    unsigned previous = classOf(text[0]);
    bool ownClasses = previous < FirstSharedClass;
    bool ownPairs = true;
    bits.push_back(std::uint16_t(previous));
    for (qsizetype i = 1; i < size; ++i) {
        const unsigned current = classOf(text[i]);
        ownClasses = ownClasses && current < FirstSharedClass;
        ownPairs = ownPairs && m_pairOwnsBit[previous * Classes + current];
        bits.push_back(std::uint16_t(current));
        bits.push_back(std::uint16_t(pairBit(previous, current)));
        previous = current;
    }
    std::sort(bits.begin(), bits.end());
    // A repeated pair, as in "aaaa", would only AND the same column again.
    bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
    // Exact means that the bits alone prove a match. From three characters on they can't: a row
    // with "ab bc" has the pairs of "abc" but not the text. A shared class or a shared pair bit
    // may also have been set by something else.
    needle.m_exact = size <= 2 && ownClasses && ownPairs;
    return needle;
}

SearchIndex::SearchIndex() = default;
SearchIndex::~SearchIndex() = default;

// The pairs that most rows hold get bits of their own: a search for them
// then needs no reading, and texts made of them few. The others share bits
// by a hash.
void SearchIndex::plan(const CellStore& store)
{
    std::vector<int> rowsWith(Classes * Classes, 0);
    std::vector<int> seenIn(Classes * Classes, -1);
    const int rows = store.rowCount();
    // Rows are sampled evenly over the whole store: 20000 rows give a step of 2, so 10000 are
    // read.
    const int step = std::max(1, rows / SampleRows);
    for (int row = 0; row < rows; row += step) {
        forEachPair(store, row, [&](int previous, unsigned current) {
            if (previous < 0)
                return;
            const size_t pair = size_t(previous) * Classes + current;
            // A row counts once for a pair however often it holds it, because the aim is to know
            // how many rows the bit would select.
            if (seenIn[pair] != row) {
                seenIn[pair] = row;
                ++rowsWith[pair];
            }
        });
    }
    std::vector<int> order(Classes * Classes);
    for (int p = 0; p < Classes * Classes; ++p)
        order[size_t(p)] = p;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return rowsWith[size_t(a)] > rowsWith[size_t(b)]; });
    for (int rank = 0; rank < Classes * Classes; ++rank) {
        const int pair = order[size_t(rank)];
        const bool own = rank < OwnPairBits && rowsWith[size_t(pair)] > 0;
        m_pairOwnsBit[size_t(pair)] = own;
        // The multiplication spreads the pair numbers over 32 bits, and the product's upper half
        // scales that to 0 up to SharedPairBits - 1. All allocations that can throw lie before
        // this loop, so a failed plan leaves the old assignment whole.
        const std::uint32_t h = std::uint32_t(pair + 1) * 2654435761u;
        m_pairBit[size_t(pair)] =
            std::uint16_t(own ? CharBits + rank
                              : CharBits + OwnPairBits + (std::uint64_t(h) * SharedPairBits >> 32));
    }
}

// Pairs count only inside a cell: a search text never reaches across cells.
SearchIndex::Signature SearchIndex::sign(const CellStore& store, int row) const
{
    Signature signature{};
    std::uint64_t chars = 0;
    forEachPair(store, row, [&](int previous, unsigned current) {
        if (previous < 0) {
            chars |= std::uint64_t(1) << current;
            return;
        }
        const unsigned bit = pairBit(unsigned(previous), current);
        signature[bit / 64] |= std::uint64_t(1) << (bit % 64);
    });
    signature[0] |= chars;
    return signature;
}

void SearchIndex::ensureBlocks(int rows)
{
    // Blocks are only added, never freed; when memory runs out midway, those already added stay
    // usable.
    const size_t needed = size_t((rows + BlockRows - 1) / BlockRows);
    while (m_blocks.size() < needed)
        m_blocks.push_back(std::make_unique<Block>());
}

void SearchIndex::writeRow(int row, const Signature& signature)
{
    const std::uint64_t bit = std::uint64_t(1) << (row % 64);
    for (int b = 0; b < Bits; ++b) {
        std::uint64_t& word = *column(b, row);
        // Zeros are written as well as ones, so nothing of the row's earlier text survives in its
        // bit.
        word = (signature[size_t(b / 64)] >> (b % 64)) & 1 ? word | bit : word & ~bit;
    }
}

bool SearchIndex::tryEnsureBlocks(int rows) noexcept
{
    try {
        ensureBlocks(rows);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SearchIndex::indexRows(const CellStore& store, int count)
{
    m_active = true;
    m_rows = store.rowCount();
    // Without memory for the index the rows it lacks are read by every
    // search, as rows not indexed yet are: slower, never wrong. Indexing
    // tries again after the next change.
    if (m_indexed == 0) {
        try {
            plan(store);
        } catch (const std::bad_alloc&) {
            return true;
        }
    }
    // Rows a large update left first, in order.
    if (m_firstStale != std::numeric_limits<int>::max()) {
        count -= signStale(store, count);
        if (m_firstStale != std::numeric_limits<int>::max() || count <= 0)
            return false;
    }
    tryEnsureBlocks(m_rows);
    const int covered = int(std::min<qint64>(qint64(m_blocks.size()) * BlockRows, m_rows));
    const int until = int(std::min<qint64>(qint64(m_indexed) + count, covered));
    int row = m_indexed;
    // Whole words of 64 rows are signed together and written without
    // reading the columns first.
    while (row < until) {
        if (row % 64 != 0 || until - row < 64) {
            writeRow(row, sign(store, row));
            ++row;
            continue;
        }
        Signature signatures[64];
        for (int i = 0; i < 64; ++i)
            signatures[i] = sign(store, row + i);
        for (int w = 0; w < SignatureWords; ++w) {
            std::uint64_t bits[64];
            for (int i = 0; i < 64; ++i)
                bits[i] = signatures[i][size_t(w)];
            transpose64(bits);
            for (int b = 0; b < 64; ++b)
                *column(w * 64 + b, row) = bits[b];
        }
        row += 64;
    }
    m_indexed = until;
    return m_indexed == covered;
}

void SearchIndex::rowCountChanged(int count)
{
    const int old = m_rows;
    m_rows = count;
    if (count < old) {
        // The columns keep the bits of removed rows; candidates() masks them off, and rows added
        // later overwrite them.
        m_indexed = std::min(m_indexed, count);
        return;
    }
    // Added rows are empty: their signature is all zeros. A few are signed
    // at once; many are left to indexRows.
    if (!m_active || m_indexed < old || count - old > 64)
        return;
    if (!tryEnsureBlocks(count))
        return;
    for (int row = old; row < count; ++row)
        writeRow(row, Signature{});
    m_indexed = count;
}

void SearchIndex::rowChanged(const CellStore& store, int row)
{
    // Rows from m_indexed on are skipped, as indexRows will read their text when it gets there.
    if (m_active && row < m_indexed)
        writeRow(row, sign(store, row));
}

void SearchIndex::rowChangedInUpdate(const CellStore& store, int row)
{
    if (!m_active || row >= m_indexed)
        return;
    m_updating = true;
    // A row's own write reads and writes a word in each of the 512 columns:
    // for many rows, rows of the same word are written together at the end.
    const size_t word = size_t(row / 64);
    try {
        if (m_stale.size() <= word)
            m_stale.resize(std::max(word + 1, size_t((m_rows + 63) / 64)), 0);
    } catch (const std::bad_alloc&) {
        writeRow(row, sign(store, row));
        return;
    }
    m_stale[word] |= std::uint64_t(1) << (row % 64);
    m_firstStale = std::min(m_firstStale, row);
}

void SearchIndex::updateEnded(const CellStore& store)
{
    m_updating = false;
    if (m_firstStale == std::numeric_limits<int>::max())
        return;
    // Many rows (a sync that changed every card) wait for idle time, as
    // after a sort, and a search meanwhile reads them: signing them here
    // would hold up the keystroke that comes next.
    int waiting = 0;
    for (size_t w = size_t(m_firstStale / 64); w < m_stale.size() && waiting <= SignAtOnce; ++w)
        waiting += std::popcount(m_stale[w]);
    if (waiting <= SignAtOnce)
        signStale(store, std::numeric_limits<int>::max());
}

int SearchIndex::signStale(const CellStore& store, int rows)
{
    // Rows past the signed ones, or past the end, need no signature now.
    const int until = std::min(m_indexed, store.rowCount());
    const size_t words = std::min(m_stale.size(), size_t((until + 63) / 64));
    int done = 0;
    size_t w = size_t(m_firstStale / 64);
    for (; w < words && done < rows; ++w) {
        std::uint64_t stale = m_stale[w];
        m_stale[w] = 0;
        const int left = until - int(w) * 64;
        if (left < 64)
            stale &= (std::uint64_t(1) << left) - 1;
        if (stale == 0)
            continue;
        writeWord(store, int(w), stale);
        done += std::popcount(stale);
    }
    while (w < words && m_stale[w] == 0)
        ++w;
    if (w < words) {
        m_firstStale = int(w) * 64 + std::countr_zero(m_stale[w]);
    } else {
        std::fill(m_stale.begin(), m_stale.end(), 0);
        m_firstStale = std::numeric_limits<int>::max();
    }
    return done;
}

void SearchIndex::writeWord(const CellStore& store, int word, std::uint64_t stale)
{
    const int first = word * 64;
    Signature signatures[64];
    for (int i = 0; i < 64; ++i)
        signatures[i] = (stale >> i) & 1 ? sign(store, first + i) : Signature{};
    for (int w = 0; w < SignatureWords; ++w) {
        std::uint64_t bits[64];
        for (int i = 0; i < 64; ++i)
            bits[i] = signatures[i][size_t(w)];
        transpose64(bits);
        for (int b = 0; b < 64; ++b) {
            std::uint64_t& rows = *column(w * 64 + b, first);
            rows = (rows & ~stale) | (bits[b] & stale);
        }
    }
}

void SearchIndex::rowsChangeFrom(int row)
{
    // The mark can only go down: with 500 rows indexed, a change from row 120 leaves 120, one from
    // row 900 leaves 500.
    m_indexed = std::clamp(row, 0, m_indexed);
}

void SearchIndex::allRowsChanged()
{
    m_indexed = 0;
    // What waited is void with the rest.
    std::fill(m_stale.begin(), m_stale.end(), 0);
    m_firstStale = std::numeric_limits<int>::max();
}

void SearchIndex::candidates(const Needle& needle, std::uint64_t* words) const
{
    const std::vector<std::uint16_t>& bits = needle.bits();
    const int indexed = indexedRows();
    const int wordCount = (indexed + 63) / 64;
    for (int first = 0; first < wordCount; first += BlockWords) {
        const Block& block = *m_blocks[size_t(first / BlockWords)];
        const int n = std::min(BlockWords, wordCount - first);
        std::uint64_t* out = words + first;
        if (bits.empty()) {
            std::fill_n(out, n, ~std::uint64_t(0));
            continue;
        }
        std::copy_n(block.words[bits[0]].data(), n, out);
        for (size_t k = 1; k < bits.size(); ++k) {
            const std::uint64_t* in = block.words[bits[k]].data();
            for (int w = 0; w < n; ++w)
                out[w] &= in[w];
        }
    }
    if (indexed % 64 != 0)
        words[wordCount - 1] &= (std::uint64_t(1) << (indexed % 64)) - 1;
}

SearchIndex& SearchIndex::of(AddressGrid& grid)
{
    if (auto* index = dynamic_cast<SearchIndex*>(grid.rowWatcher()))
        return *index;
    auto index = std::make_unique<SearchIndex>();
    // Taken before the move, which leaves the pointer empty; from then on the grid owns the index.
    SearchIndex& attached = *index;
    grid.setRowWatcher(std::move(index));
    return attached;
}

const SearchIndex& SearchIndex::of(const AddressGrid& grid)
{
    if (const auto* index = dynamic_cast<const SearchIndex*>(grid.rowWatcher()))
        return *index;
    // A const grid can't be given a watcher, so those without an index share this one, to which no
    // rows are ever added.
    static const SearchIndex none;
    return none;
}

bool SearchIndex::indexGrid(AddressGrid& grid, int rows)
{
    return of(grid).indexRows(grid.store(), rows);
}
