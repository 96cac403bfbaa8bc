#include "LineJoiner.h"

#include "AnsiCodec.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A plain character is written as the byte of the same number: no escape,
// no table, and not the end-of-file byte 26, which the codec replaces.
constexpr bool isPlain(char16_t c) noexcept
{
    return c <= 0xFF && c != u'|' && c != u'\r' && c != u'\n' && c != 0x1A &&
           (c < AnsiCodec::TableFirst || c > AnsiCodec::TableLast);
}

#if defined(__SSE2__)
// Narrows the 16 characters at `chars` into `out` and returns one bit for
// each of them that is not plain.
unsigned narrowBlock(const char16_t* chars, char* out)
{
    static_assert(AnsiCodec::TableFirst == 0x80);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 8));
    // Characters up to 0xFF pack to their own byte; the saturated bytes of
    // larger ones are never kept, their upper byte marks them.
    const __m128i bytes = _mm_packus_epi16(low, high);
    const __m128i upper = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
    const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('|')),
                                         _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    // As signed bytes the table's range 0x80..0x9F is what lies below 0xA0.
    const __m128i coded =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x1A)),
                     _mm_cmplt_epi8(bytes, _mm_set1_epi8(char(AnsiCodec::TableLast + 1))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const unsigned wide =
        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(upper, _mm_setzero_si128()))) ^ 0xFFFFu;
    return unsigned(_mm_movemask_epi8(_mm_or_si128(escaped, coded))) | wide;
}
#endif

// Narrows the plain characters from `p` on into `out`, up to `limit` at
// most, and returns the first one it did not take. Blocks of 16 may read up
// to `readEnd` and write 16 bytes beyond what they keep.
const char16_t* copyPlain(const char16_t* p, const char16_t* limit, const char16_t* readEnd,
                          char*& out)
{
#if defined(__SSE2__)
    while (p != limit) {
        unsigned mask;
        if (readEnd - p >= 16) {
            mask = narrowBlock(p, out);
        } else {
            // The row's last few characters, copied so a block can be read.
            char16_t tail[16] = {};
            std::copy(p, readEnd, tail);
            mask = narrowBlock(tail, out);
        }
        const ptrdiff_t available = limit - p;
        if (available < 16)
            mask |= 0xFFFFu << available;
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
    (void)readEnd;
    while (p != limit && isPlain(*p))
        *out++ = char(*p++);
    return p;
#endif
}

} // namespace

char* LineJoiner::appendLine(QStringView text, const std::uint32_t* ends, int cells,
                             const AnsiCodec& codec, char* out)
{
    const char16_t* const row = text.utf16();
    const char16_t* const rowEnd = row + text.size();
    const char16_t* p = row;
    for (int c = 0; c < cells; ++c) {
        const char16_t* const cellEnd = row + ends[c];
        for (;;) {
            p = copyPlain(p, cellEnd, rowEnd, out);
            if (p == cellEnd)
                break;
            const char16_t ch = *p;
            if (ch == u'|' || ch == u'\r' || ch == u'\n') {
                *out++ = '\\';
                *out++ = ch == u'|' ? '|' : ch == u'\r' ? 'r' : 'n';
                ++p;
                continue;
            }
            // The codec best-fits what the code page lacks, a surrogate
            // pair as one character.
            const char16_t* next = p + 1;
            if (QChar::isHighSurrogate(ch) && next != cellEnd && QChar::isLowSurrogate(*next))
                ++next;
            out = codec.encode(QStringView(p, next), out);
            p = next;
        }
        *out++ = '|';
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}
