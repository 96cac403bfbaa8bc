#include "LineSplitter.h"

#include "AnsiCodec.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A plain byte needs no decision: it is no CR, separator or backslash, and
// it stands for the character of the same number.
constexpr bool isPlain(unsigned char byte) noexcept
{
    return byte != '\r' && byte != '|' && byte != '\\' &&
           (byte < AnsiCodec::TableFirst || byte > AnsiCodec::TableLast);
}

#if defined(__SSE2__)
// Widens the 16 bytes at `bytes` into `out` and returns one bit for each of
// them that is not plain.
unsigned widenBlock(const unsigned char* bytes, char16_t* out)
{
    static_assert(AnsiCodec::TableFirst == 0x80);
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(block, zero));
    // As signed bytes the table's range 0x80..0x9F is what lies below 0xA0.
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('|')),
                     _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                     _mm_cmplt_epi8(block, _mm_set1_epi8(char(AnsiCodec::TableLast + 1)))));
    return unsigned(_mm_movemask_epi8(special));
}
#endif

// Widens the leading plain bytes into `out` and returns the first byte that
// is not plain (or `end`). Most of a line is plain, so this is the loader's
// inner loop. It may write 16 characters beyond what it keeps.
const unsigned char* copyPlain(const unsigned char* p, const unsigned char* end, char16_t*& out)
{
#if defined(__SSE2__)
    while (p != end) {
        const ptrdiff_t available = end - p;
        unsigned mask;
        if (available >= 16) {
            mask = widenBlock(p, out);
        } else {
            // The line's last few bytes, copied so a block can be read.
            unsigned char tail[16] = {};
            std::copy(p, end, tail);
            mask = widenBlock(tail, out) | (0xFFFFu << available);
        }
        if (mask != 0) {
            const int plain = std::countr_zero(mask);
            out += plain;
            return p + plain;
        }
        p += 16;
        out += 16;
    }
    return p;
#else
    while (p != end && isPlain(*p))
        *out++ = char16_t(*p++);
    return p;
#endif
}

// Whether the bytes after a line's last kept cell would give a cell any
// text: separators and CR bytes give none, nor does a lone backslash at the
// very end, which reading drops.
bool holdsText(const unsigned char* p, const unsigned char* end)
{
    for (; p != end; ++p) {
        if (*p == '|' || *p == '\r')
            continue;
        if (*p != '\\')
            return true;
        for (const unsigned char* q = p + 1; q != end; ++q) {
            if (*q != '\r')
                return true;
        }
    }
    return false;
}

} // namespace

char16_t* LineSplitter::room(qsizetype chars)
{
    if (chars > m_capacity) {
        m_capacity = std::max(chars, m_capacity * 2);
        m_chars = std::make_unique_for_overwrite<char16_t[]>(size_t(m_capacity));
    }
    return m_chars.get();
}

void LineSplitter::split(QStringView line)
{
    m_ends.clear();
    char16_t* const base = room(line.size());
    char16_t* out = base;
    char16_t* cellStart = out;
    bool escaped = false;
    for (const QChar qc : line) {
        const char16_t ch = qc.unicode();
        if (escaped) {
            // "\|" becomes a plain separator character inside the cell;
            // any other pair stays a backslash pair for unescaping.
            if (ch != u'|')
                *out++ = u'\\';
            *out++ = ch;
            escaped = false;
        } else if (ch == u'\\') {
            escaped = true;
        } else if (ch == u'|') {
            m_ends.push_back(out - base);
            cellStart = out;
        } else {
            *out++ = ch;
        }
    }
    // A trailing cell counts when it holds text or is the only one; a lone
    // backslash at the very end of the line is dropped.
    if (out != cellStart || m_ends.empty())
        m_ends.push_back(out - base);
}

void LineSplitter::splitAndUnescape(const char* begin, const char* end, const AnsiCodec& codec,
                                    int maxCells)
{
    maxCells = std::max(maxCells, 1);
    m_ends.clear();
    m_textBeyond = false;
    // Every byte gives at most one character (an escape pair one or two, a
    // CR none), and block copies may write 16 beyond.
    char16_t* const base = room(end - begin + 16);
    char16_t* out = base;
    char16_t* cellStart = out;
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* const stop = reinterpret_cast<const unsigned char*>(end);

    // The split's state: a backslash waits for the character it escapes.
    bool escaped = false;
    // The unescaping's state: a backslash that splitting let through waits
    // for the next character of its cell, with which it may form \|, \r or \n.
    bool pending = false;
    const auto unescaped = [&](char16_t ch) {
        if (pending) {
            pending = false;
            if (ch == u'|' || ch == u'r' || ch == u'n') {
                *out++ = ch == u'|' ? u'|' : ch == u'r' ? u'\r' : u'\n';
                return;
            }
            *out++ = u'\\';
        }
        if (ch == u'\\')
            pending = true;
        else
            *out++ = ch;
    };

    for (;;) {
        if (!escaped && !pending)
            p = copyPlain(p, stop, out);
        if (p == stop)
            break;
        const unsigned char byte = *p++;
        if (byte == '\r')
            continue; // as if the line had never held it
        if (escaped) {
            escaped = false;
            if (byte != '|')
                unescaped(u'\\');
            unescaped(codec.decode(byte));
        } else if (byte == '\\') {
            escaped = true;
        } else if (byte == '|') {
            if (pending) {
                *out++ = u'\\';
                pending = false;
            }
            m_ends.push_back(out - base);
            if (count() == maxCells) {
                m_textBeyond = holdsText(p, stop);
                return;
            }
            cellStart = out;
        } else {
            unescaped(codec.decode(byte));
        }
    }
    // A backslash that escaped nothing at the line's end is dropped; one that
    // splitting let through stays.
    if (pending)
        *out++ = u'\\';
    if (out != cellStart || m_ends.empty())
        m_ends.push_back(out - base);
}
