#pragma once

#include <QStringView>

#include <cstdint>

class AnsiCodec;

// Writes a row the way a line of the address file holds it: in every cell
// "|", CR and LF escaped by a backslash and every character in the code
// page (best-fit where it has none), each cell followed by "|", the line
// ended by CR LF. The counterpart of LineSplitter.
class LineJoiner final
{
public:
    // The room appendLine() needs for a row of `chars` characters in `cells`
    // cells: two bytes for an escape, one for any other character, the
    // separators, the line end, and 16 bytes that block copies may
    // overwrite beyond what they keep.
    static constexpr qsizetype maxBytes(qsizetype chars, int cells) noexcept
    {
        return chars * 2 + cells + 2 + 16;
    }

    // Appends the line for the cells that lie side by side in `text`, cell c
    // ending at ends[c]; returns the end of what it wrote.
    static char* appendLine(QStringView text, const std::uint32_t* ends, int cells,
                            const AnsiCodec& codec, char* out);
};
