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

    // The partition scheme the rows are sorted with, for any comparison:
    // not stable, and the order of equal keys is part of the result users
    // see, so it is kept exactly. `compare(a, b)` compares the items a and b
    // (negative, zero, positive). The grid's sort runs it on precomputed
    // collation ranks; with the collator's own comparison it gives the same
    // order, which the tests hold it to.
    static void sortItems(std::vector<int>& items, const std::function<int(int, int)>& compare);
};
