#pragma once

#include "Contact.h"

#include <QList>
#include <QString>

#include <vector>

class AddressGrid;

// Between the grid's rows and contacts: an entry's five cells after its
// running number.
class GridContacts final
{
public:
    // Every data row (all rows after the header) that holds some text, in
    // grid order, each with the UID the grid carries for it (a sync's; see
    // AddressGrid::rowUid), else none.
    static QList<Contact> all(const AddressGrid& grid);
    // The rows asked for, each with the UID an export of the whole book
    // gives it: the grid's for the row, else the one ContactUid derives,
    // never one another row carries.
    static QList<Contact> rows(const AddressGrid& grid, const std::vector<int>& gridRows);
    // That UID for every row (empty for an empty row), by row.
    static std::vector<QString> uids(const AddressGrid& grid);
    static Contact at(const AddressGrid& grid, int row);

    // Appends the contacts as new rows numbered as the add button numbers
    // them. The rows come with one change of the row count and then their
    // cells, so that the crash record sees them as it sees typing. Returns
    // the first new row.
    static int append(AddressGrid& grid, const QList<Contact>& contacts);

    // The header row a new address file starts with.
    static void writeHeader(AddressGrid& grid);
};
