/*
 * Collects the first bytes until a byte-order mark can be told, then passes everything on to the
 * line splitter, through a UTF-16 decoder if the mark asks for one. finish() must follow the last
 * feed().
 */
#include "Utf8Lines.h"

#include "ByteOrderMark.h"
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
    m_start.append(bytes);
    if (m_start.size() >= ByteOrderMark::MaxLength)
        decide();
}

void Utf8Lines::finish()
{
    // A file shorter than the longest mark is decided on what has come.
    if (!m_decided)
        decide();
    if (m_utf16) {
        const QString held = m_utf16->finish();
        if (!held.isEmpty())
            m_lines.feed(held.toUtf8());
    }
    m_lines.finish();
}

void Utf8Lines::decide()
{
    m_decided = true;
    const QByteArray start = std::move(m_start);
    const ByteOrderMark mark = ByteOrderMark::of(start);
    if (mark.isUtf16())
        m_utf16.emplace(mark);
    // The collected bytes are content too, apart from the mark.
    pass(QByteArrayView(start).sliced(mark.length()));
}

void Utf8Lines::pass(QByteArrayView bytes)
{
    if (m_utf16)
        m_lines.feed(m_utf16->decode(bytes).toUtf8());
    else
        m_lines.feed(bytes);
}
