#pragma once

#include <QString>
#include <QStringView>

#include <vector>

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
    // Splits and unescapes.
    void splitAndUnescape(QStringView line);

    int count() const noexcept { return int(m_ends.size()); }
    QStringView cell(int index) const noexcept
    {
        const qsizetype begin = index == 0 ? 0 : m_ends[size_t(index) - 1];
        return QStringView(m_buffer).mid(begin, m_ends[size_t(index)] - begin);
    }

private:
    QString m_buffer;
    std::vector<qsizetype> m_ends;
};
