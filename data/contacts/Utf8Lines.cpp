#include "Utf8Lines.h"

#include "VCardLines.h"

Utf8Lines::Utf8Lines(VCardLines& lines)
    : m_lines(lines)
{}

void Utf8Lines::feed(QByteArrayView bytes)
{
    if (m_decided) {
        pass(bytes);
        return;
    }
    // The mark, if any, is in the first three bytes.
    m_start.append(bytes);
    if (m_start.size() >= 3)
        decide();
}

void Utf8Lines::finish()
{
    if (!m_decided)
        decide();
    if (!m_held.isEmpty())
        m_lines.feed(m_held.toUtf8());
    m_lines.finish();
}

void Utf8Lines::decide()
{
    m_decided = true;
    const QByteArray start = std::move(m_start);
    if (start.startsWith("\xEF\xBB\xBF")) {
        pass(QByteArrayView(start).sliced(3));
        return;
    }
    const bool littleEndian = start.startsWith("\xFF\xFE");
    if (littleEndian || start.startsWith("\xFE\xFF")) {
        // The mark is cut off already; a second one is text.
        m_utf16 = QStringDecoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                 QStringDecoder::Flag::ConvertInitialBom);
        pass(QByteArrayView(start).sliced(2));
        return;
    }
    pass(start);
}

void Utf8Lines::pass(QByteArrayView bytes)
{
    if (!m_utf16.isValid()) {
        m_lines.feed(bytes);
        return;
    }
    QString text = m_held + QString(m_utf16.decode(bytes));
    m_held.clear();
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        m_held = text.back();
        text.chop(1);
    }
    m_lines.feed(text.toUtf8());
}
