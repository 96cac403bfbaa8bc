#pragma once

class AddressGrid;

// What a first start shows: the header row and one sample entry.
class SampleTable final
{
public:
    SampleTable() = delete;

    // The header row alone: the columns' names.
    static void fillHeader(AddressGrid& grid);
    // The header row and the sample entry, numbered.
    static void fill(AddressGrid& grid);
};
