#pragma once

#include "LoadResult.h"

#include <QString>

#include <cstddef>

class AddressGrid;

// Reads the address file into the grid, `readChunkBytes` at a time: one pass
// from the file's bytes into the grid's text, with the lines the clean-up
// would drop never stored, the numbers checked while each row is at hand,
// and the file digested on the way. Only a regular file is read, without
// waiting for it and no further than the size it had when opened. Throws
// FileError; rows read before an error stay in the grid.
class AddressFileReader final
{
public:
    AddressFileReader() = delete;

    // Small enough that the bytes are still in the processor's cache when
    // they are decoded after the kernel's copy, and that a load's peak
    // memory is nearly the grid's own.
    static constexpr std::size_t ReadChunk = std::size_t(1) << 18;

    // `fileName` names a file that exists (or a circle of links, which
    // opening reports as error 3).
    static LoadResult load(AddressGrid& grid, const QString& fileName, std::size_t readChunkBytes);
};
