/*
 * Recognises a byte order mark by a file's first bytes, and gives its length and a decoder for the
 * UTF-16 text behind it.
 */
#include "ByteOrderMark.h"

ByteOrderMark ByteOrderMark::of(QByteArrayView start) noexcept
{
    // A start too short to hold a mark matches none of these and ends as Kind::None.
    if (start.startsWith("\xEF\xBB\xBF"))
        return ByteOrderMark(Kind::Utf8);
    if (start.startsWith("\xFF\xFE"))
        return ByteOrderMark(Kind::Utf16LittleEndian);
    if (start.startsWith("\xFE\xFF"))
        return ByteOrderMark(Kind::Utf16BigEndian);
    return ByteOrderMark(Kind::None);
}

qsizetype ByteOrderMark::length() const noexcept
{
    switch (m_kind) {
    case Kind::Utf8:
        return 3;
    case Kind::Utf16LittleEndian:
    case Kind::Utf16BigEndian:
        return 2;
    case Kind::None:
        break;
    }
    return 0;
}

// Every kind but Utf16BigEndian gets a little-endian decoder, None and Utf8 included, so the
// result is meaningful only where isUtf16() is true.
QStringDecoder ByteOrderMark::utf16Decoder() const
{
    // The mark is cut off already; a second one is text.
    return QStringDecoder(m_kind == Kind::Utf16BigEndian ? QStringDecoder::Utf16BE
                                                         : QStringDecoder::Utf16LE,
                          QStringDecoder::Flag::ConvertInitialBom);
}
