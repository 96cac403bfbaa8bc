/*
 * Decodes a file chunk by chunk so that a byte-order mark or a character split between two chunks
 * still comes out whole. decode() gathers the first bytes until a mark can be told, settles the
 * mode once and from then on passes each chunk to decided(). finish() has to follow the last
 * chunk, as it gives out or rejects what is still held. After NotUtf8 the object is of no further
 * use: the caller starts over with a new one.
 */
#include "CsvText.h"

#include "ByteOrderMark.h"
#include "TextDecoding.h"

#include <QStringDecoder>

#include <utility>

namespace {

// Where a UTF-8 character that the bytes end inside begins, else the size.
qsizetype openCharacter(QByteArrayView bytes)
{
    // Goes back over continuation bytes to the lead byte and compares the length it announces with
    // the bytes present. For 41 E2 82 the lead E2 is two from the end but wants three bytes, so
    // the result is 1. Three steps are enough, as a cut character has at most three bytes.
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

} // namespace

CsvText::CsvText(Encoding encoding)
    : m_mode(encoding == Encoding::Windows1252 ? Mode::Windows1252 : Mode::Undecided)
{}

QString CsvText::decode(QByteArrayView bytes)
{
    if (m_mode != Mode::Undecided)
        return decided(bytes);
    m_start.append(bytes);
    if (m_start.size() < ByteOrderMark::MaxLength)
        return {};
    const QByteArray start = std::move(m_start);
    m_start.clear();
    const ByteOrderMark mark = ByteOrderMark::of(start);
    if (mark.isUtf16()) {
        m_mode = Mode::Utf16;
        m_utf16.emplace(mark);
    } else {
        m_mode = mark.kind() == ByteOrderMark::Kind::Utf8 ? Mode::Utf8Marked : Mode::Utf8Guess;
    }
    return decided(QByteArrayView(start).sliced(mark.length()));
}

QString CsvText::finish()
{
    if (m_mode == Mode::Undecided) {
        // Fewer than three bytes: no mark fits.
        m_mode = Mode::Utf8Guess;
        QString text = decided(std::exchange(m_start, QByteArray()));
        // The mode is settled now, so this second call passes the branch and deals with a
        // character still open.
        return text + finish();
    }
    if (m_mode == Mode::Utf16)
        return m_utf16->finish();
    if (m_open.isEmpty())
        return {};
    if (m_mode == Mode::Utf8Guess)
        throw NotUtf8();
    return TextDecoding::fromUtf8(std::exchange(m_open, QByteArray()));
}

QString CsvText::decided(QByteArrayView bytes)
{
    switch (m_mode) {
    case Mode::Windows1252:
        return TextDecoding::fromWindows1252(bytes);
    case Mode::Utf16:
        return TextDecoding::wellFormed(m_utf16->decode(bytes));
    case Mode::Undecided:
    case Mode::Utf8Guess:
    case Mode::Utf8Marked:
        break;
    }
    return utf8(bytes);
}

QString CsvText::utf8(QByteArrayView bytes)
{
    QByteArray joined;
    if (!m_open.isEmpty()) {
        joined = std::exchange(m_open, QByteArray());
        joined.append(bytes);
        bytes = joined;
    }
    const qsizetype end = openCharacter(bytes);
    m_open = bytes.sliced(end).toByteArray();
    const QByteArrayView whole = bytes.first(end);
    if (m_mode == Mode::Utf8Guess) {
        // A U+FEFF inside is text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        // Stateless, so that each call stands alone: utf8() itself carries a cut character over in
        // m_open.
        QString text = decoder.decode(whole);
        if (decoder.hasError())
            throw NotUtf8();
        return text;
    }
    return TextDecoding::fromUtf8(whole);
}
