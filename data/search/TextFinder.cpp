/*
 * Finds the first place of a text in a row, whose cells lie end to end in one buffer, ignoring
 * ASCII case and refusing places that cross a cell border. find() works out the last possible
 * start and hands the range to one of three scanners. Each looks for the needle's first two
 * characters side by side, in either case, and asks Place about the rest and the cell. Place
 * remembers the cell it has reached, so the scanners must offer places in ascending order.
 */
#include "TextFinder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORDALIS_X86 1
#endif

namespace {

// Only A to Z get a second form: a lower-case letter comes back unchanged, so a needle not in
// upper case would miss capitals.
char16_t otherCase(char16_t c) noexcept
{
    return char16_t(c - u'A') < 26u ? char16_t(c + 32) : c;
}

// Accepts a place where the first two characters are found when the rest
// follows and the whole needle lies inside one cell. Places come in
// ascending order, so the cell only ever moves on.
class Place final
{
public:
    Place(const TextFinder& finder, const char16_t* text, const std::uint32_t* ends)
        : m_finder(finder)
        , m_text(text)
        , m_ends(ends)
    {}

    bool accept(qsizetype at)
    {
        if (!m_finder.restAt(m_text + at))
            return false;
        // An end is exclusive, and empty cells repeat the one before. With ends 3, 3, 8, place 3
        // moves on to the third cell; a needle of 2 at place 2 would end at 4, past 3, and is
        // refused. The loop stops within the row because a place lies before the last end.
        while (m_ends[m_cell] <= std::uint32_t(at))
            ++m_cell;
        return at + m_finder.size() <= qsizetype(m_ends[m_cell]);
    }

private:
    const TextFinder& m_finder;
    const char16_t* m_text;
    const std::uint32_t* m_ends;
    int m_cell = 0;
};

qsizetype scanPlain(const TextFinder& f, const char16_t* text, qsizetype from, qsizetype last,
                    Place& place)
{
    // For a single character the pair distance is 0, so both tests look at the same character and
    // nothing past the row is read.
    const qsizetype pair = f.size() > 1 ? 1 : 0;
    for (qsizetype i = from; i <= last; ++i) {
        const char16_t a = text[i];
        const char16_t b = text[i + pair];
        if ((a == f.first() || a == f.firstOther()) && (b == f.second() || b == f.secondOther()) &&
            place.accept(i))
            return i;
    }
    return -1;
}

#if defined(ORDALIS_X86)

// Blocks of 16 places; the block past the last whole one overlaps the one
// before, with the places already looked at masked out.
__attribute__((target("avx2"))) qsizetype scanAvx2(const TextFinder& f, const char16_t* text,
                                                   qsizetype from, qsizetype last, Place& place)
{
    const qsizetype pair = f.size() > 1 ? 1 : 0;
    const qsizetype length = last + f.size();
    if (length - pair < 16)
        return scanPlain(f, text, from, last, place);
    const __m256i first = _mm256_set1_epi16(short(f.first()));
    const __m256i firstOther = _mm256_set1_epi16(short(f.firstOther()));
    const __m256i second = _mm256_set1_epi16(short(f.second()));
    const __m256i secondOther = _mm256_set1_epi16(short(f.secondOther()));
    // The last start from which the load shifted by `pair` still ends inside the row. With 20
    // characters and a needle of 2 it is 3: after block 0 to 15, i = 16 steps back to 3 and skip =
    // 26 hides places 3 to 15, leaving 16 to 18.
    const qsizetype lastBlock = length - pair - 16;
    qsizetype i = from;
    for (;;) {
        std::uint32_t skip = 0;
        if (i > lastBlock) {
            skip = std::uint32_t(i - lastBlock) * 2;
            i = lastBlock;
        }
        const __m256i at0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i at1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + pair));
        const __m256i both = _mm256_and_si256(
            _mm256_or_si256(_mm256_cmpeq_epi16(at0, first), _mm256_cmpeq_epi16(at0, firstOther)),
            _mm256_or_si256(_mm256_cmpeq_epi16(at1, second), _mm256_cmpeq_epi16(at1, secondOther)));
        // movemask gives two bits per character; one is kept, so a bit's number halved is the
        // place within the block.
        std::uint32_t mask = std::uint32_t(_mm256_movemask_epi8(both)) & 0x55555555u;
        mask = skip >= 32 ? 0 : mask & (~std::uint32_t(0) << skip);
        while (mask != 0) {
            const qsizetype at = i + (__builtin_ctz(mask) >> 1);
            mask &= mask - 1;
            // Pairs can match where a longer needle no longer fits; stopping here keeps restAt
            // from reading past the row.
            if (at > last)
                return -1;
            if (place.accept(at))
                return at;
        }
        if (i == lastBlock)
            return -1;
        i += 16;
    }
}

// Works as scanAvx2 does, with 8 places and 16 mask bits per block.
qsizetype scanSse2(const TextFinder& f, const char16_t* text, qsizetype from, qsizetype last,
                   Place& place)
{
    const qsizetype pair = f.size() > 1 ? 1 : 0;
    const qsizetype length = last + f.size();
    if (length - pair < 8)
        return scanPlain(f, text, from, last, place);
    const __m128i first = _mm_set1_epi16(short(f.first()));
    const __m128i firstOther = _mm_set1_epi16(short(f.firstOther()));
    const __m128i second = _mm_set1_epi16(short(f.second()));
    const __m128i secondOther = _mm_set1_epi16(short(f.secondOther()));
    const qsizetype lastBlock = length - pair - 8;
    qsizetype i = from;
    for (;;) {
        std::uint32_t skip = 0;
        if (i > lastBlock) {
            skip = std::uint32_t(i - lastBlock) * 2;
            i = lastBlock;
        }
        const __m128i at0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i at1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + pair));
        const __m128i both = _mm_and_si128(
            _mm_or_si128(_mm_cmpeq_epi16(at0, first), _mm_cmpeq_epi16(at0, firstOther)),
            _mm_or_si128(_mm_cmpeq_epi16(at1, second), _mm_cmpeq_epi16(at1, secondOther)));
        std::uint32_t mask = std::uint32_t(_mm_movemask_epi8(both)) & 0x5555u;
        mask = skip >= 16 ? 0 : mask & (~std::uint32_t(0) << skip);
        while (mask != 0) {
            const qsizetype at = i + (__builtin_ctz(mask) >> 1);
            mask &= mask - 1;
            if (at > last)
                return -1;
            if (place.accept(at))
                return at;
        }
        if (i == lastBlock)
            return -1;
        i += 8;
    }
}

const bool HaveAvx2 = __builtin_cpu_supports("avx2");

#endif

} // namespace

// The needle must not be empty, since its first character is read here. The later initialisers
// read m_needle, m_size and m_first, so the class must declare those earlier.
TextFinder::TextFinder(QStringView upperNeedle, Width width)
    : m_needle(upperNeedle.utf16())
    , m_width(width)
    , m_size(upperNeedle.size())
    , m_first(m_needle[0])
    , m_firstOther(otherCase(m_first))
    , m_second(m_size > 1 ? m_needle[1] : m_needle[0])
    , m_secondOther(otherCase(m_second))
{}

qsizetype TextFinder::find(const char16_t* text, const std::uint32_t* ends, int cols,
                           qsizetype from) const
{
    if (cols <= 0)
        return -1;
    const qsizetype last = qsizetype(ends[cols - 1]) - m_size;
    if (from < 0)
        from = 0;
    // The scanners rely on from <= last, which also rules out a row shorter than the needle.
    if (last < from)
        return -1;
    Place place(*this, text, ends);
#if defined(ORDALIS_X86)
    if (m_width == Width::Widest && HaveAvx2)
        return scanAvx2(*this, text, from, last, place);
    if (m_width != Width::One)
        return scanSse2(*this, text, from, last, place);
#endif
    return scanPlain(*this, text, from, last, place);
}
