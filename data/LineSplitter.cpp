#include "LineSplitter.h"

void LineSplitter::split(QStringView line)
{
    m_buffer.resize(line.size());
    m_ends.clear();
    char16_t* out = reinterpret_cast<char16_t*>(m_buffer.data());
    char16_t* const base = out;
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

void LineSplitter::splitAndUnescape(QStringView line)
{
    split(line);
    char16_t* const data = reinterpret_cast<char16_t*>(m_buffer.data());
    qsizetype read = 0;
    qsizetype write = 0;
    for (qsizetype& end : m_ends) {
        const qsizetype cellEnd = end;
        while (read < cellEnd) {
            char16_t ch = data[read++];
            if (ch == u'\\' && read < cellEnd) {
                const char16_t next = data[read];
                if (next == u'|' || next == u'r' || next == u'n') {
                    ch = next == u'|' ? u'|' : next == u'r' ? u'\r' : u'\n';
                    ++read;
                }
            }
            data[write++] = ch;
        }
        end = write;
    }
}
