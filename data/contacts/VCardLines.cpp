/*
 * Splits bytes into physical lines and joins these into content lines, wherever the chunks happen
 * to end. feed() finds the line breaks, endPhysical() decides whether a line continues the open
 * one, and emitLogical() hands the open one to the handler once the next begins or finish() is
 * called. The text passed to the handler is a view of a buffer that is reused, so it holds only
 * during the call.
 */
#include "VCardLines.h"

#include <algorithm>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (isSpace(text.front()) || text.front() == '\r'))
        text = text.sliced(1);
    while (!text.isEmpty() && (isSpace(text.back()) || text.back() == '\r'))
        text.chop(1);
    return text;
}

// Trimmed and case aside, so that an indented "end:vcard" is recognised too.
bool startsWithEnd(QByteArrayView line)
{
    const QByteArrayView text = trimmed(line);
    constexpr QByteArrayView End("END:VCARD");
    return text.size() >= End.size() &&
           text.first(End.size()).compare(End, Qt::CaseInsensitive) == 0;
}

bool containsNoCase(QByteArrayView text, QByteArrayView word)
{
    for (qsizetype i = 0; i + word.size() <= text.size(); ++i) {
        if (text.sliced(i, word.size()).compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

VCardLines::VCardLines(qsizetype limit, Handler handler)
    : m_limit(limit)
    , m_handler(std::move(handler))
{}

void VCardLines::feed(QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        // The state outlives the chunk, so a CR LF split between two chunks is still one break.
        if (m_pendingCr > 0) {
            const char c = data[i];
            if (c == '\n') {
                m_pendingCr = 0;
                ++i;
                continue;
            }
            // Of CR CR followed by anything but LF, the second CR ended a
            // line of its own: an empty one.
            if (m_pendingCr == 2)
                endPhysical({});
            if (c == '\r') {
                m_pendingCr = 2;
                ++i;
                continue;
            }
            m_pendingCr = 0;
        }
        qsizetype end = i;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        const QByteArrayView part(data + i, end - i);
        if (end == size) {
            keepPhysical(part);
            return;
        }
        // A line that lies whole in this chunk is passed on without a copy; only one begun in an
        // earlier chunk goes through the buffer.
        if (m_physicalStarted) {
            keepPhysical(part);
            endKeptPhysical();
        } else {
            endPhysical({part, false, false, part.isEmpty() ? char(0) : part.back()});
        }
        m_pendingCr = data[end] == '\r' ? 1 : 0;
        i = end + 1;
    }
}

void VCardLines::finish()
{
    if (m_pendingCr == 2)
        endPhysical({});
    m_pendingCr = 0;
    // A last line without a break is one only where it holds something.
    if (m_physicalStarted)
        endKeptPhysical();
    emitLogical();
}

void VCardLines::keepPhysical(QByteArrayView part)
{
    // A chunk that ends exactly at a break leaves nothing behind, so no line is started for it.
    if (part.isEmpty())
        return;
    m_physicalStarted = true;
    m_physicalLast = part.back();
    // With a limit of 10 and 8 bytes held, a part of 5 adds 2; the other 3 are only searched for a
    // colon.
    const qsizetype room = std::max<qsizetype>(m_limit - m_physical.size(), 0);
    if (part.size() <= room) {
        m_physical.append(part);
        return;
    }
    m_physical.append(part.first(room));
    const QByteArrayView rest = part.sliced(room);
    m_physicalOverflow = true;
    m_physicalColonLeftOut = m_physicalColonLeftOut || rest.contains(':');
}

void VCardLines::endKeptPhysical()
{
    endPhysical({m_physical, m_physicalOverflow, m_physicalColonLeftOut, m_physicalLast});
    // Emptied only now, since the line just handled was a view of this buffer.
    m_physical.resize(0);
    m_physicalStarted = false;
    m_physicalOverflow = false;
    m_physicalColonLeftOut = false;
    m_physicalLast = 0;
}

void VCardLines::endPhysical(const Physical& line)
{
    // Empty and continuation lines count as well, so the numbers match those of an editor.
    const qint64 number = m_nextNumber++;
    const QByteArrayView text = line.text;
    // An empty line ends a value: a quoted-printable value that ends in "="
    // before it must not swallow the next property.
    if (text.isEmpty()) {
        m_continuable = false;
        return;
    }
    if (m_continuable) {
        examine();
        const bool softBreak = m_quotedPrintable && m_last == '=';
        // An END line is not swallowed by a value whose last "=" dangles; the card would otherwise
        // stay open. This test precedes the one for folds because a blank at the start of a
        // quoted-printable continuation belongs to the value.
        if (softBreak && !startsWithEnd(text)) {
            // A cut line keeps what it has; the rest is not read.
            if (!m_cut)
                m_logical.chop(1);
            append(text, line);
            return;
        }
        if (isSpace(text.front())) {
            // Exactly one blank is the fold: "NOTE:Hal" and " lo" give "NOTE:Hallo", and a second
            // blank would be text.
            append(text.sliced(1), line);
            return;
        }
        // A colon means a new property, as base64 has none. One beyond the limit counts too.
        if (m_base64 && !line.colonLeftOut && !text.contains(':')) {
            append(trimmed(text), line);
            return;
        }
    }
    if (trimmed(text).isEmpty())
        return;
    // The line starts a new property, so the open one is complete and must go out before its
    // buffer is reused.
    emitLogical();
    m_open = true;
    m_logical.resize(0);
    m_number = number;
    m_cut = false;
    m_continuable = true;
    m_colon = -1;
    m_scanned = 0;
    m_quotedPrintable = false;
    m_base64 = false;
    append(text, line);
}

void VCardLines::examine()
{
    if (m_colon >= 0)
        return;
    // The search resumes where the last one ended, so a long header in many folds is not scanned
    // again from the start. Once a colon is found, the encoding flags stay as they are for this
    // property.
    m_colon = m_logical.indexOf(':', m_scanned);
    m_scanned = m_logical.size();
    if (m_colon < 0)
        return;
    const QByteArrayView head = QByteArrayView(m_logical).first(m_colon);
    m_quotedPrintable = containsNoCase(head, "QUOTED-PRINTABLE");
    m_base64 = containsNoCase(head, "BASE64") || containsNoCase(head, "ENCODING=B");
}

void VCardLines::append(QByteArrayView bytes, const Physical& line)
{
    m_cut = m_cut || line.overflow;
    // The real last byte, also of a line that is not kept whole.
    if (line.overflow)
        m_last = line.last;
    else if (!bytes.isEmpty())
        m_last = bytes.back();
    const qsizetype room = std::max<qsizetype>(m_limit - m_logical.size(), 0);
    if (bytes.size() > room) {
        m_logical.append(bytes.first(room));
        m_cut = true;
    } else {
        m_logical.append(bytes);
    }
}

void VCardLines::emitLogical()
{
    if (!m_open)
        return;
    // Closed first, so that finish() can't hand the same line over twice.
    m_open = false;
    m_handler({m_logical, m_number, m_cut});
}
