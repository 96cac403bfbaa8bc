#pragma once

#include <memory>

class AddressGrid;

// A copy of the table's texts, row tags and the tags' UIDs, for a sync
// that reads it in a thread of its own while the window goes on with the
// table itself. It belongs to no view and hears nobody.
class TableCopy final
{
public:
    TableCopy() = delete;

    static std::unique_ptr<AddressGrid> of(const AddressGrid& grid);
};
