#pragma once

#include <QString>

class AddressGrid;
class QDateTime;

// What the main window's status line says: the number of entries, and
// after a selection the entry's name and age.
class StatusLine final
{
public:
    static QString count(const AddressGrid& grid);
    // Age on `now`, from the birthday cell as the system's date format
    // reads it.
    static QString selection(const AddressGrid& grid, int row, const QDateTime& now);

    StatusLine() = delete;
};
