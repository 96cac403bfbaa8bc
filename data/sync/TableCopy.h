#pragma once

#include <QtGlobal>

#include <memory>

class AddressGrid;

// A copy of the table's texts, row tags and the tags' UIDs, for a sync
// that reads it in a thread of its own while the window goes on with the
// table itself. It belongs to no view and hears nobody.
class TableCopy final
{
public:
    TableCopy() = delete;

    // `into`: a table to copy into as room() makes it, or none.
    static std::unique_ptr<AddressGrid> of(const AddressGrid& grid,
                                           std::unique_ptr<AddressGrid> into = nullptr);
    // A table to copy into, with room for `rows` rows of `chars`
    // characters in all and its memory taken already: made in a thread
    // that may wait, it spares the thread that copies the page faults,
    // the larger part of a copy's time in fresh memory.
    static std::unique_ptr<AddressGrid> room(int columns, qsizetype rows, qsizetype chars);
};
