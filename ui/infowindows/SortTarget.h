#pragma once

// What the info dialog's sort command sorts: the main window's table.
class SortTarget
{
public:
    virtual ~SortTarget() = default;
    virtual void sortByName() = 0;
};
