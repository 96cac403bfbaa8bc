#pragma once

// What a load read from the file but could not put into the table, and a
// save would therefore drop: the bytes behind an end-of-file mark (byte 26),
// and texts in cells past the table's last column.
struct LeftOut
{
    long long bytesAfterEndMark = 0;
    long long linesAfterEndMark = 0;
    // The file's line (counted from 1) that holds the end mark.
    long long endMarkLine = 0;
    long long linesWithExtraCells = 0;
    // The first such line, counted from 1.
    long long firstLineWithExtraCells = 0;

    bool any() const noexcept { return bytesAfterEndMark > 0 || linesWithExtraCells > 0; }
};
