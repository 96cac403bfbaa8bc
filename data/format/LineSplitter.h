#pragma once

#include <QStringView>

#include <memory>
#include <vector>

class AnsiCodec;

// Cuts one line of the address file into its cell texts and resolves the
// escapes, without allocating per cell: the texts lie side by side in one
// buffer that is reused from line to line.
//
// Splitting resolves an escaped separator and keeps every other backslash
// pair as it stands; unescaping then turns backslash-| into |, backslash-r
// into CR and backslash-n into LF. Files written long ago hold backslashes
// that were never escaped, and both steps together read them the way those
// files have always been read.
class LineSplitter final
{
public:
    // Splits without unescaping (the cells as the line's own syntax gives
    // them). Always yields at least one cell.
    void split(QStringView line);

    // Decodes, splits and unescapes the bytes of one line in a single pass,
    // with the same result as decoding them, leaving out every CR byte,
    // then split() and unescaping each cell. The LF that ends the line is
    // not part of [begin, end). Stops after `maxCells` cells (at least one):
    // the rest of the line could only add cells past those, and
    // textBeyond() tells whether any of them would hold text.
    void splitAndUnescape(const char* begin, const char* end, const AnsiCodec& codec, int maxCells);
    bool textBeyond() const noexcept { return m_textBeyond; }

    int count() const noexcept { return int(m_ends.size()); }
    QStringView cell(int index) const noexcept
    {
        const qsizetype begin = index == 0 ? 0 : m_ends[size_t(index) - 1];
        return QStringView(m_chars.get() + begin, m_ends[size_t(index)] - begin);
    }
    // All cells side by side, and where each one ends within that text.
    QStringView text() const noexcept
    {
        return QStringView(m_chars.get(), m_ends.empty() ? 0 : m_ends.back());
    }
    const qsizetype* ends() const noexcept { return m_ends.data(); }

private:
    char16_t* room(qsizetype chars);

    // Grown, never shrunk, and never cleared: every character is written
    // before it is read.
    std::unique_ptr<char16_t[]> m_chars;
    qsizetype m_capacity = 0;
    std::vector<qsizetype> m_ends;
    bool m_textBeyond = false;
};
