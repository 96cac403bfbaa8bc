#pragma once

#include <QLocale>

#include <functional>
#include <vector>

class AddressGrid;

// Orders the data rows by name with the user's locale, ignoring case. Rows
// without a name sort under "~" and their row number, which puts them first.
class NameSort final
{
public:
    static void SortStringGridByName(AddressGrid& grid, const QLocale& locale = QLocale::system());

    // The partition scheme the rows are sorted with, in its plain form: not
    // stable, and the order of equal keys is part of the result users see,
    // so it is kept exactly. `compare(a, b)` compares the items a and b
    // (negative, zero, positive). The grid's sort runs the same scheme on
    // precomputed collation ranks and is checked against this form.
    static void sortItems(std::vector<int>& items, const std::function<int(int, int)>& compare);
};
