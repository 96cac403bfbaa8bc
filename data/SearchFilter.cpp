#include "SearchFilter.h"

#include "AddressGrid.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Finds the needle's first character quickly, then compares the rest: the
// first character of an ASCII letter matches in either case.
class FoldedFinder final
{
public:
    explicit FoldedFinder(QStringView upperNeedle)
        : m_needle(upperNeedle.utf16())
        , m_size(upperNeedle.size())
        , m_first(m_needle[0])
        , m_firstOther(otherCase(m_first))
        , m_second(m_size > 1 ? m_needle[1] : m_needle[0])
        , m_secondOther(otherCase(m_second))
    {}

    // Calls `hit(position)` for every place the needle starts in `text`
    // until it returns true; returns whether one did.
    template<typename Hit>
    bool find(const char16_t* text, qsizetype length, Hit&& hit) const
    {
        const qsizetype last = length - m_size;
        qsizetype i = 0;
#if defined(__SSE2__)
        // Eight places at a time, by the first two characters together: a
        // frequent first letter alone would leave too many places to check.
        const qsizetype pair = m_size > 1 ? 1 : 0;
        const __m128i first = _mm_set1_epi16(short(m_first));
        const __m128i firstOther = _mm_set1_epi16(short(m_firstOther));
        const __m128i second = _mm_set1_epi16(short(m_second));
        const __m128i secondOther = _mm_set1_epi16(short(m_secondOther));
        for (; i + 8 + pair <= length && i <= last; i += 8) {
            const __m128i at0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            const __m128i at1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + pair));
            const __m128i both = _mm_and_si128(
                _mm_or_si128(_mm_cmpeq_epi16(at0, first), _mm_cmpeq_epi16(at0, firstOther)),
                _mm_or_si128(_mm_cmpeq_epi16(at1, second), _mm_cmpeq_epi16(at1, secondOther)));
            unsigned mask = unsigned(_mm_movemask_epi8(both)) & 0x5555u;
            while (mask != 0) {
                const qsizetype at = i + (__builtin_ctz(mask) >> 1);
                mask &= mask - 1;
                if (at <= last && rest(text + at) && hit(at))
                    return true;
            }
        }
#endif
        for (; i <= last; ++i) {
            if ((text[i] == m_first || text[i] == m_firstOther) && rest(text + i) && hit(i))
                return true;
        }
        return false;
    }

private:
    bool rest(const char16_t* at) const
    {
        for (qsizetype k = 1; k < m_size; ++k) {
            if (upper(at[k]) != m_needle[k])
                return false;
        }
        return true;
    }

    static char16_t otherCase(char16_t c)
    {
        return char16_t(c - u'A') < 26u ? char16_t(c + 32) : c;
    }

    const char16_t* m_needle;
    qsizetype m_size;
    char16_t m_first;
    char16_t m_firstOther;
    char16_t m_second;
    char16_t m_secondOther;
};

constexpr std::uint32_t NoMatch = UINT32_MAX;

// Where in `row`, from `from` on, the needle first lies inside one cell, or
// NoMatch. The row's cells lie side by side, so one scan covers them all; a
// hit counts only when it does not reach across a cell border.
std::uint32_t firstMatch(const AddressGrid& grid, int row, const FoldedFinder& finder,
                         qsizetype needleSize, std::uint32_t from)
{
    const QStringView text = grid.rowText(row);
    if (qsizetype(from) >= text.size())
        return NoMatch;
    const std::uint32_t* ends = grid.cellEnds(row);
    int cell = 0;
    std::uint32_t found = NoMatch;
    finder.find(text.utf16() + from, text.size() - from, [&](qsizetype offset) {
        const qsizetype at = offset + from;
        while (ends[cell] <= at)
            ++cell;
        if (at + needleSize > qsizetype(ends[cell]))
            return false;
        found = std::uint32_t(at);
        return true;
    });
    return found;
}

} // namespace

QString SearchFilter::asciiUpper(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (const QChar c : text)
        *out++ = upper(c.unicode());
    return result;
}

bool SearchFilter::rowMatches(const AddressGrid& grid, int row, QStringView upperNeedle)
{
    return firstMatch(grid, row, FoldedFinder(upperNeedle), upperNeedle.size(), 0) != NoMatch;
}

void SearchFilter::FilterStringGrid(AddressGrid& grid, QStringView searchText)
{
    const QString needle = asciiUpper(searchText);
    const int standard = grid.DefaultRowHeight();
    const int rows = grid.RowCount();
    // A row holding the new text holds the previous one inside it, at or
    // after the first place found for it: the rest of the row is all that
    // can hold the new text.
    const qsizetype previousAt = m_needle.isEmpty() ? -1 : needle.indexOf(m_needle);
    const bool narrowing = m_grid == &grid && m_generation == grid.generation() &&
                           previousAt >= 0 && m_found.size() == size_t(rows);
    m_found.resize(size_t(rows));
    {
        AddressGrid::Update update(grid);
        HeaderRowBack headerRow(grid);
        grid.setRowHeights(0, standard);
        if (needle.isEmpty()) {
            for (int r = 1; r < rows; ++r)
                grid.setRowHeights(r, standard);
        } else {
            const FoldedFinder finder(needle);
            for (int r = 1; r < rows; ++r) {
                std::uint32_t from = 0;
                if (narrowing) {
                    const std::uint32_t before = m_found[size_t(r)];
                    from = before == NoMatch || before < previousAt
                               ? (before == NoMatch ? NoMatch : 0)
                               : std::uint32_t(before - previousAt);
                }
                const std::uint32_t at =
                    from == NoMatch ? NoMatch : firstMatch(grid, r, finder, needle.size(), from);
                m_found[size_t(r)] = at;
                grid.setRowHeights(r, at != NoMatch ? standard : 0);
            }
        }
    }
    m_grid = &grid;
    m_generation = grid.generation();
    m_needle = needle;
}
