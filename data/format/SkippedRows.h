#pragma once

#include "PodArray.h"

#include <QStringView>

#include <cstdint>

class AddressGrid;

// The empty rows a load leaves out of the grid while it reads.
//
// A row whose cells 1 to 5 are empty is removed by the clean-up after a
// load, so holding it in the grid until then only costs memory: a file of
// nothing but line ends would fill gigabytes with rows that all vanish.
// When the load fails part-way, though, the rows read so far stay as they
// were read, empty ones included; for that case this record keeps where
// each row left out stood and what its number cell held, a few bytes per
// run of such rows, so that they can be put back.
//
// The record is a stream of tokens, each a variable-length number
// (7 bits a byte) holding a count and a kind: so many rows kept, so many
// rows left out with an empty number cell, or one row left out whose
// number cell holds text of the given length, followed by its characters,
// again one variable-length number each.
class SkippedRows final
{
public:
    // The next row read went into the grid.
    void keep();
    // The next row read was left out; `number` is its number cell.
    void skip(QStringView number);

    long long count() const noexcept { return m_skipped; }

    // Puts every row left out back into `grid` as an empty row holding its
    // number text, between the rows that were kept from row `first` on.
    void restore(AddressGrid& grid, int first);

private:
    enum Kind : std::uint64_t
    {
        Kept = 0,
        Empty = 1,
        Number = 2
    };
    static constexpr int KindBits = 2;

    void flush();
    void put(std::uint64_t value);

    template<typename Visit>
    void forEachToken(Visit&& visit) const;

    PodArray<unsigned char> m_bytes;
    Kind m_pendingKind = Kept;
    std::uint64_t m_pending = 0;
    long long m_skipped = 0;
};
