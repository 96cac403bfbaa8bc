/*
 * Turns bytes of declared or doubtful encoding into QString and tidies text. fromCharset settles
 * the common names itself, tries Qt's decoder for others and leaves the rest to fromUnknown, which
 * tests for UTF-8 and falls back to fromWindows1252. The functions share no state: each call takes
 * its bytes as a complete text, so a character cut between two calls is not joined.
 */
#include "TextDecoding.h"

#include "AnsiCodec.h"

#include <QStringDecoder>

#include <utility>

namespace TextDecoding {

namespace {

// Each value is decoded on its own, so a U+FEFF at its start is text.
constexpr auto TextFlags =
    QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString fromUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, TextFlags);
    return decoder.decode(bytes);
}

QString fromWindows1252(QByteArrayView bytes)
{
    const AnsiCodec& codec = AnsiCodec::windows1252();
    // One byte gives one UTF-16 unit, so the length is known beforehand and the loop overwrites
    // the whole uninitialized buffer.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char byte : bytes)
        *out++ = codec.decode(static_cast<unsigned char>(byte));
    return text;
}

QString fromUnknown(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, TextFlags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fromWindows1252(bytes);
    return text;
}

QString fromCharset(QByteArrayView bytes, QStringView charset)
{
    const QString name = charset.toString().toUpper();
    if (name == u"ISO-8859-1" || name == u"ISO8859-1" || name == u"LATIN1" ||
        name == u"WINDOWS-1252" || name == u"CP1252" || name == u"US-ASCII")
        return fromWindows1252(bytes);
    if (name.isEmpty())
        return fromUnknown(bytes);
    // A declared UTF-8 with a stray bad byte keeps its good characters.
    if (name == u"UTF-8" || name == u"UTF8")
        return fromUtf8(bytes);
    // Valid UTF-8 overrides the declaration: under ISO-8859-15 the bytes C3 A4 are read as one
    // "ä", while a lone E4 goes to the declared decoder.
    if (!isValidUtf8(bytes)) {
        QStringDecoder decoder(name.toLatin1().constData(), TextFlags);
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                return wellFormed(std::move(text));
        }
    }
    return fromUnknown(bytes);
}

QString wellFormed(QString text)
{
    if (text.isValidUtf16())
        return text;
    // A high surrogate with a low one after it is stepped over as a pair; one standing alone is
    // replaced in place, so the length stays the same.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString withCrLf(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // CR LF is consumed as one break, so text already in this form is not doubled: "a\r\nb\n"
        // becomes "a\r\nb\r\n".
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += u"\r\n";
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace TextDecoding
