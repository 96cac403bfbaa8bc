#include "SearchResult.h"

#include "AddressGrid.h"
#include "SearchIndex.h"
#include "TextFinder.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace {

inline char16_t upper(char16_t c) noexcept
{
    return char16_t(c - (char16_t(c - u'a') < 26u ? 32 : 0));
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The rows left by the index lie apart, and waiting for memory for each
// one in turn costs more than reading it. Rows are taken this many words
// (of 64 rows) at a time, few enough for their text to stay in the
// processor's cache, and touched in a first pass: a row read from a known
// place needs about two cache lines, one read from its start about as many
// as most rows have.
constexpr size_t BatchWords = 8;
constexpr int PlacedLines = 2;
constexpr int WholeLines = 6;

// A place more than this in a row leaves `follows` unknown.
constexpr int MostPlacesFollowed = 16;

// The ASCII letters (either case), the digits, the umlauts and ß have a
// bit of their own among the characters following a place; all other
// characters share the rest.
constexpr char16_t OwnLatin1[] = {u'Ä', u'Ö', u'Ü', u'ä', u'ö', u'ü', u'ß'};
constexpr unsigned OwnFollowBits = 26 + 10 + std::size(OwnLatin1);

inline unsigned followBit(char16_t c) noexcept
{
    const char16_t u = upper(c);
    if (char16_t(u - u'A') < 26u)
        return u - u'A';
    if (char16_t(u - u'0') < 10u)
        return 26u + (u - u'0');
    for (unsigned k = 0; k < std::size(OwnLatin1); ++k) {
        if (u == OwnLatin1[k])
            return 36u + k;
    }
    return OwnFollowBits + u % (SearchResult::Place::FollowBits - OwnFollowBits);
}

inline int cellAt(const std::uint32_t* ends, int cols, qsizetype at)
{
    int cell = 0;
    while (cell + 1 < cols && qsizetype(ends[cell]) <= at)
        ++cell;
    return cell;
}

} // namespace

SearchResult::Place SearchResult::placeAt(const char16_t* text, const std::uint32_t* ends, int cols,
                                          qsizetype at, qsizetype size)
{
    Place place;
    if (at >= qsizetype(Place::Unknown))
        return place;
    place.at = std::uint16_t(at);
    const qsizetype after = at + size;
    const qsizetype left = qsizetype(ends[cellAt(ends, cols, at)]) - after;
    qsizetype ahead = 0;
    while (ahead < std::min<qsizetype>(left, Place::Ahead) && text[after + ahead] < 256) {
        place.next[ahead] = std::uint8_t(upper(text[after + ahead]));
        ++ahead;
    }
    place.setAhead(int(ahead));
    if (left > ahead)
        place.state |= Place::Open;
    return place;
}

SearchResult::Place SearchResult::allPlaces(const TextFinder& finder, const char16_t* text,
                                            const std::uint32_t* ends, int cols, qsizetype at)
{
    Place place = placeAt(text, ends, cols, at, finder.size());
    int count = 0;
    for (qsizetype p = at; p >= 0 && count < MostPlacesFollowed;
         p = finder.find(text, ends, cols, p + 1), ++count) {
        const qsizetype after = p + finder.size();
        if (after < qsizetype(ends[cellAt(ends, cols, p)]))
            place.addFollower(followBit(text[after]));
        if (count == MostPlacesFollowed - 1)
            return place; // too many to say more
    }
    place.state |= Place::FollowsKnown;
    if (count == 1)
        place.state |= Place::Only;
    return place;
}

// What the index says about the rows.
struct SearchResult::Candidates
{
    bool exact = false;
    // The rows the index has signed.
    int indexed = 0;

    // The words whose candidate bits are the answer already.
    size_t exactWords() const noexcept { return exact ? size_t(indexed / 64) : 0; }
    // The rows of word w whose candidate bit is the answer already.
    std::uint64_t exactRows(size_t w) const noexcept
    {
        if (!exact || w * 64 >= size_t(indexed))
            return 0;
        return w * 64 + 64 <= size_t(indexed) ? ~std::uint64_t(0)
                                              : (std::uint64_t(1) << (indexed % 64)) - 1;
    }
};

// A row to read, and from where.
struct SearchResult::Row
{
    int row;
    int from; // where to read from, or -1: decided as `place` says
    Place place;
};

SearchResult::SearchResult(const AddressGrid& grid, const QString& needle,
                           const SearchResult* within, const SearchResult* containing,
                           Places memory)
    : m_needle(needle)
    , m_places(std::move(memory))
{
    static_assert(sizeof(Place) == 12);
    m_places.clear();
    const Candidates candidates = markCandidates(grid, within);
    m_hinted = !candidates.exact;

    // A row holding the new text holds the earlier one inside it, at or
    // after where that lies first: the new text starts no earlier than
    // that place less the earlier text's place in the new one. When the
    // new text is the earlier one with letters typed after it, the letters
    // after that place mostly decide.
    const bool placed = within && within->m_hinted && m_hinted;
    const qsizetype offset = placed ? needle.indexOf(within->m_needle) : 0;
    const QStringView typed =
        placed && offset == 0 ? QStringView(needle).sliced(within->m_needle.size()) : QStringView();
    size_t withinRank = 0; // rows of `within` passed

    const size_t wordCount = m_rows.size();
    if (m_hinted) {
        size_t count = 0;
        for (size_t w = 0; w < wordCount; ++w)
            count += size_t(__builtin_popcountll(m_rows[w]));
        m_places.reserve(count);
    }
    const TextFinder finder(needle);
    std::vector<Row> batch;
    batch.reserve(BatchWords * 64);
    for (size_t first = candidates.exactWords(); first < wordCount; first += BatchWords) {
        const size_t end = std::min(wordCount, first + BatchWords);
        batch.clear();
        for (size_t w = first; w < end; ++w) {
            // Rows that hold a longer text containing this one hold this
            // one: no need to read them (their place is left unknown).
            const std::uint64_t held = containing ? containing->m_rows[w] : 0;
            if (placed)
                takeEarlierPlaces(w, held, *within, withinRank, typed, offset, batch);
            else
                takeCandidates(w, held, candidates.exactRows(w), batch);
        }
        readBatch(batch, grid.store(), finder, placed);
    }
}

SearchResult::Candidates SearchResult::markCandidates(const AddressGrid& grid,
                                                      const SearchResult* within)
{
    const int rows = grid.RowCount();
    m_rows.assign(size_t((rows + 63) / 64), 0);
    std::uint64_t* words = m_rows.data();
    const SearchIndex& index = SearchIndex::of(grid);
    const SearchIndex::Needle bits = index.needle(m_needle);
    const int indexed = std::min(index.indexedRows(), rows);
    index.candidates(bits, words);
    // Rows not indexed yet are read.
    for (int r = indexed; r < rows; ++r)
        words[r / 64] |= std::uint64_t(1) << (r % 64);
    words[0] &= ~std::uint64_t(1); // the header row is never searched
    if (within) {
        for (size_t w = 0; w < m_rows.size(); ++w)
            words[w] &= within->m_rows[w];
    }
    return {bits.exact(), indexed};
}

void SearchResult::takeCandidates(size_t w, std::uint64_t held, std::uint64_t exact,
                                  std::vector<Row>& batch)
{
    for (std::uint64_t m = m_rows[w] & ~exact; m != 0; m &= m - 1) {
        const int bit = __builtin_ctzll(m);
        batch.push_back({int(w * 64) + bit, (held >> bit) & 1 ? -1 : 0, {}});
    }
    m_rows[w] &= exact;
}

void SearchResult::takeEarlierPlaces(size_t w, std::uint64_t held, const SearchResult& within,
                                     size_t& rank, QStringView typed, qsizetype offset,
                                     std::vector<Row>& batch)
{
    // Every row here held the earlier text: its places are taken in turn,
    // whether the row is a candidate or not.
    const std::uint64_t candidates = m_rows[w];
    m_rows[w] = 0;
    for (std::uint64_t m = within.m_rows[w]; m != 0; m &= m - 1, ++rank) {
        const int bit = __builtin_ctzll(m);
        if (!((candidates >> bit) & 1))
            continue;
        Row row{int(w * 64) + bit, 0, {}};
        if ((held >> bit) & 1)
            row.from = -1;
        else if (!readFromEarlier(within.m_places[rank], typed, offset, row))
            continue;
        batch.push_back(row);
    }
}

bool SearchResult::readFromEarlier(const Place& was, QStringView typed, qsizetype offset, Row& row)
{
    if (was.at == Place::Unknown) {
        row.from = 0;
        return true;
    }
    if (typed.isEmpty()) {
        row.from = int(std::max<qsizetype>(qsizetype(was.at) - offset, 0));
        return true;
    }
    // No place of the earlier text goes on with the first typed letter.
    const unsigned typedBit = followBit(typed[0].unicode());
    const bool followsKnown = was.has(Place::FollowsKnown);
    if (followsKnown && !was.followedBy(typedBit))
        return false;
    // Whether the typed letters follow the earlier text's first place, as
    // far as the letters after it are known.
    const qsizetype known = std::min<qsizetype>(typed.size(), was.ahead());
    bool follow = true;
    for (qsizetype k = 0; k < known && follow; ++k)
        follow = char16_t(was.next[k]) == typed[k].unicode();
    if (follow && typed.size() <= was.ahead()) {
        row.from = -1;
        row.place.at = was.at;
        row.place.state = was.state & (Place::Open | Place::Only);
        row.place.setAhead(int(was.ahead() - typed.size()));
        std::copy(was.next + typed.size(), was.next + Place::Ahead, row.place.next);
    } else if (followsKnown && typed.size() == 1 && typedBit < OwnFollowBits) {
        // A character with a bit of its own follows some place.
        row.from = -1;
    } else if (follow && was.has(Place::Open)) {
        row.from = was.at; // more letters typed than known
    } else if (was.has(Place::Only)) {
        return false; // the only place goes on otherwise, or ends
    } else {
        row.from = was.at + 1;
    }
    return true;
}

void SearchResult::readBatch(const std::vector<Row>& batch, const CellStore& store,
                             const TextFinder& finder, bool placed)
{
    const int cols = store.colCount();
    std::uint32_t touched = 0;
    for (const Row& row : batch) {
        if (row.from >= 0)
            touched += store.touchRow(row.row, row.from, placed ? PlacedLines : WholeLines);
    }
    // What was read must count for something, or the compiler drops it.
    asm volatile("" : : "r"(touched));
    std::uint64_t* words = m_rows.data();
    for (const Row& row : batch) {
        Place place = row.place;
        if (row.from >= 0) {
            const char16_t* text = store.rowData(row.row);
            const std::uint32_t* ends = store.rowEnds(row.row);
            const qsizetype at = finder.find(text, ends, cols, row.from);
            if (at < 0)
                continue;
            place = placeAt(text, ends, cols, at, finder.size());
        }
        words[row.row / 64] |= std::uint64_t(1) << (row.row % 64);
        if (m_hinted)
            m_places.push_back(place);
    }
}

// Rows already placed keep their places until they get fresh ones, in
// place, so that a keystroke in between still has every row placed;
// without places, they come one by one and count once all are there.
bool SearchResult::findPlaces(const AddressGrid& grid, qint64 deadline)
{
    const CellStore& store = grid.store();
    const int cols = store.colCount();
    const TextFinder finder(m_needle);
    const size_t words = std::min(m_rows.size(), size_t((grid.RowCount() + 63) / 64));
    if (m_nextRow == 0 && !m_hinted)
        m_places.clear();
    // Whole rows are read, a batch at a time, touched first.
    int batch[BatchWords * 64];
    for (size_t first = size_t(m_nextRow / 64); first < words; first += BatchWords) {
        int count = 0;
        for (size_t w = first; w < std::min(words, first + BatchWords); ++w) {
            for (std::uint64_t m = m_rows[w]; m != 0; m &= m - 1)
                batch[count++] = int(w * 64) + __builtin_ctzll(m);
        }
        std::uint32_t touched = 0;
        for (int i = 0; i < count; ++i)
            touched += store.touchRow(batch[i], 0, WholeLines);
        asm volatile("" : : "r"(touched));
        for (int i = 0; i < count; ++i) {
            const char16_t* text = store.rowData(batch[i]);
            const std::uint32_t* ends = store.rowEnds(batch[i]);
            const qsizetype at = finder.find(text, ends, cols);
            const Place place = at >= 0 ? allPlaces(finder, text, ends, cols, at) : Place();
            if (m_hinted)
                m_places[m_placed] = place;
            else
                m_places.push_back(place);
            ++m_placed;
        }
        if (nowNs() >= deadline) {
            m_nextRow = int(first + BatchWords) * 64;
            return first + BatchWords >= words ? finishPlaces() : false;
        }
    }
    return finishPlaces();
}

bool SearchResult::finishPlaces()
{
    m_hinted = true;
    m_fresh = true;
    m_nextRow = 0;
    m_placed = 0;
    return true;
}

SearchResult::Places SearchResult::takePlaces()
{
    Places places;
    places.swap(m_places);
    m_hinted = false;
    m_fresh = false;
    m_nextRow = 0;
    m_placed = 0;
    return places;
}
