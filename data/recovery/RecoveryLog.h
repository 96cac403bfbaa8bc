#pragma once

#include "FileVersion.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class AddressGrid;

// The recovery record's format: a first line naming it, then entries, each
// framed by its length and ended by a checksum, so that a record cut or
// damaged anywhere still gives every entry before the damage.
//
//   entry    := length (u32, of kind and payload), kind (u8), payload,
//               XXH64 of kind and payload (u64); all little-endian
//   Start    := the version of the address file the changes apply to,
//               with the size and digest of its content
//   Cell     := col (u32), row (u32), the text in UTF-16LE
//   RowsAdded:= how many rows were added at the end (u32)
//   RowCount := the new row count (u32), for anything but adding
//   Order    := n (u32), then n positions (u32): data row i + 1 took
//               what data row order[i] + 1 held
//   Saved    := size (u64) and digest (u64) of the content a save is about
//               to put in the file's place: every change before it is in a
//               file that holds exactly that content
class RecoveryLog final
{
public:
    static const QByteArray Magic;

    struct Change
    {
        enum Kind : unsigned char
        {
            Cell = 2,
            RowsAdded = 3,
            RowCount = 4,
            Order = 5,
            Saved = 6,
        };
        Kind kind = Cell;
        int col = 0;
        int row = 0;
        int count = 0;
        QString text;
        std::vector<int> order;
        // Saved: the content the save wrote.
        long long savedSize = 0;
        std::uint64_t savedDigest = 0;
    };

    struct Parsed
    {
        // False when not even the first line and the start entry are intact.
        bool valid = false;
        FileVersion baseline;
        std::vector<Change> changes;
        // How many bytes at the start hold whole, intact entries.
        std::size_t intactBytes = 0;
    };

    // The first line and the start entry of a new record.
    static QByteArray header(const FileVersion& baseline);
    static void append(const Change& change, QByteArray& out);
    static Parsed parse(const char* data, std::size_t size);

    // Where a file holding exactly this content (its size and digest)
    // stands among the changes: 0 when it is the content the record
    // started from, i + 1 when the save noted at change i wrote it; the
    // latest such place. None when the record never saw that content, and
    // for a start without a digest, which records of early releases lack.
    static std::optional<std::size_t> placeOf(const Parsed& parsed, long long size,
                                              std::uint64_t digest);

    // Makes the changes again on the grid, in order. A change that does not
    // fit the grid (the file was changed by someone else meanwhile) is
    // left out; the others still apply. Returns how many applied.
    static int replay(const std::vector<Change>& changes, AddressGrid& grid);

    RecoveryLog() = delete;
};
