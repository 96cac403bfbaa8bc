/*
 * Converts between text and Windows-1252 through two lookup tables that ICU's converter fills
 * once, when the shared codec is built. Encoding looks up a UTF-16 unit and, where the table has
 * no byte, falls back to a look-alike found by stripping accents or by transliteration. That
 * answer is cached per code point, after a filter has turned bytes with a meaning in the file into
 * a question mark.
 */
#include "AnsiCodec.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/utrans.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr char16_t EndOfFileChar = 0x1A;

struct ConverterCloser
{
    void operator()(UConverter* c) const { ucnv_close(c); }
};

struct TransliteratorCloser
{
    void operator()(UTransliterator* t) const { utrans_close(t); }
};

// Composes (NFC) or decomposes (NFD) the text. On an ICU error, a result too long for the buffer
// included, the text comes back unchanged, so callers need no error path.
QString normalized(const QString& text, bool compose)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* norm =
        compose ? unorm2_getNFCInstance(&status) : unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
        return text;
    QString out(text.size() * 4 + 8, Qt::Uninitialized);
    const int32_t length =
        unorm2_normalize(norm, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()),
                         reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
    if (U_FAILURE(status))
        return text;
    out.truncate(length);
    return out;
}

QString transliteratedToAscii(const QString& text)
{
    // Built once and kept. If ICU cannot supply the transliterator, the pointer stays null and the
    // text is returned as it came.
    static const std::unique_ptr<UTransliterator, TransliteratorCloser> latinAscii = [] {
        UErrorCode status = U_ZERO_ERROR;
        const std::u16string id = u"Latin-ASCII";
        UTransliterator* t =
            utrans_openU(reinterpret_cast<const UChar*>(id.data()), int32_t(id.size()),
                         UTRANS_FORWARD, nullptr, 0, nullptr, &status);
        return std::unique_ptr<UTransliterator, TransliteratorCloser>(U_SUCCESS(status) ? t
                                                                                        : nullptr);
    }();
    if (!latinAscii)
        return text;
    QString buffer = text;
    // ICU rewrites the buffer in place and the result may be longer than the input, hence the 16
    // spare units. Overflow is a failure status and yields the original text.
    buffer.resize(text.size() + 16);
    int32_t length = int32_t(text.size());
    int32_t limit = length;
    UErrorCode status = U_ZERO_ERROR;
    utrans_transUChars(latinAscii.get(), reinterpret_cast<UChar*>(buffer.data()), &length,
                       int32_t(buffer.size()), 0, &limit, &status);
    if (U_FAILURE(status))
        return text;
    buffer.truncate(length);
    return buffer;
}

} // namespace

const AnsiCodec& AnsiCodec::windows1252()
{
    // If the constructor throws, the static stays unbuilt and the next call tries again.
    static const AnsiCodec codec;
    return codec;
}

AnsiCodec::AnsiCodec()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("windows-1252", &status));
    if (U_FAILURE(status))
        throw std::runtime_error("ICU has no windows-1252 converter");

    m_fromUnicode.fill(NoByte);
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        UChar decoded[4] = {};
        status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(converter.get(), decoded, 4, &byte, 1, &status);
        if (U_FAILURE(status) || n != 1)
            throw std::runtime_error("ICU's windows-1252 converter is not single-byte");
        m_toUnicode[size_t(b)] = decoded[0];
        // The inverse entry: byte 0x80 decodes to U+20AC, so index 0x20AC holds 0x80. Units that
        // no byte decodes to keep NoByte.
        m_fromUnicode[decoded[0]] = std::uint16_t(b);
        if ((b < TableFirst || b > TableLast) && decoded[0] != char16_t(b))
            throw std::runtime_error("ICU's windows-1252 differs from Latin-1 outside 0x80-0x9F");
    }
    // This must follow the loop, which has just mapped U+001A to byte 26. Decoding byte 26 still
    // gives U+001A.
    m_fromUnicode[EndOfFileChar] = NoByte;
}

bool AnsiCodec::isRepresentable(QStringView text) const noexcept
{
    for (const QChar c : text) {
        if (m_fromUnicode[c.unicode()] == NoByte)
            return false;
    }
    return true;
}

char* AnsiCodec::encode(QStringView text, char* out) const
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end) {
        const char16_t c = *p++;
        const std::uint16_t byte = m_fromUnicode[c];
        if (byte != NoByte) {
            *out++ = char(byte);
            continue;
        }
        char32_t codePoint = c;
        // A valid pair is consumed whole and gives one byte for two units, so the output never
        // outgrows text.size(). An unpaired surrogate goes on alone and becomes "?".
        if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p))
            codePoint = QChar::surrogateToUcs4(c, *p++);
        *out++ = bestFit(codePoint);
    }
    return out;
}

char AnsiCodec::bestFit(char32_t codePoint) const
{
    const auto cached = m_bestFitCache.constFind(codePoint);
    if (cached != m_bestFitCache.constEnd())
        return *cached;
    // The cached byte has already passed the filter in computeBestFit, so a hit needs no second
    // check.
    const char byte = computeBestFit(codePoint);
    m_bestFitCache.insert(codePoint, byte);
    return byte;
}

// Succeeds only for exactly one UTF-16 unit that has a byte of its own; otherwise `byte` is left
// as it was.
bool AnsiCodec::singleExactChar(const QString& text, char& byte) const
{
    if (text.size() != 1 || m_fromUnicode[text.at(0).unicode()] == NoByte)
        return false;
    byte = char(m_fromUnicode[text.at(0).unicode()]);
    return true;
}

// The closest character the code page has: the letter with as many of its
// accents as the code page can carry (ǘ becomes ü, ő becomes o), else what
// ICU's Latin-ASCII transliteration makes of it (Ł becomes L), else "?".
//
// Substitution happens after escaping, so a look-alike may never be a byte
// the file gives a meaning: a fullwidth "｜" written as "|" would split its
// cell and shift every later cell of the row, a "＼" would escape what
// follows it, and a control character could end the line.
char AnsiCodec::computeBestFit(char32_t codePoint) const
{
    const char byte = lookAlike(codePoint);
    const auto u = static_cast<unsigned char>(byte);
    if (byte == '|' || byte == '\\' || u < 0x20 || u == 0x7F)
        return '?';
    return byte;
}

char AnsiCodec::lookAlike(char32_t codePoint) const
{
    if (codePoint == EndOfFileChar || QChar::isSurrogate(codePoint))
        return '?';
    char byte = '?';
    const QString original = QString::fromUcs4(&codePoint, 1);
    QString decomposed = normalized(original, false);
    // Marks come off from the end, and the rest is recomposed after each. U+01D8 decomposes to u,
    // U+0308, U+0301; without the last mark it composes to U+00FC, which has byte 0xFC. The loop
    // stops at the base letter, whose combining class is 0.
    while (decomposed.size() > 1 && u_getCombiningClass(decomposed.back().unicode()) != 0) {
        decomposed.chop(1);
        if (singleExactChar(normalized(decomposed, true), byte))
            return byte;
    }
    // Transliteration gets the original character, not the stripped one. A result of several
    // letters cannot fit one byte: U+0133 becomes "ij" and so ends as "?".
    if (singleExactChar(transliteratedToAscii(original), byte))
        return byte;
    return '?';
}
