/*
 * Converts between grid rows and contacts in both directions: row 0 is the header, column 0 is
 * left to the grid's numbering, and columns 1 to 5 hold the cells. Reading goes through at(),
 * which fills only the cells; all() and rows() then set the UID. Derived UIDs depend on the whole
 * book, so rows() and uids() share one pass over it.
 */
#include "GridContacts.h"

#include "AddressGrid.h"
#include "BookUids.h"
#include "ContactUid.h"
#include "SampleTable.h"

#include <QSet>

QList<Contact> GridContacts::all(const AddressGrid& grid)
{
    QList<Contact> contacts;
    contacts.reserve(grid.RowCount());
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (grid.isRowEmpty(row))
            continue;
        contacts.append(at(grid, row));
        contacts.back().uid = grid.rowUid(row);
    }
    return contacts;
}

namespace {

// The UID of every row as an export of the whole book gives it, where
// `wanted` says so (all rows where it is empty).
std::vector<QString> uidsOf(const AddressGrid& grid, const std::vector<bool>& wanted)
{
    // Collected over the whole book first, so that a UID derived for an early row can avoid one
    // that a later row carries.
    QSet<QString> own;
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (QString uid = grid.rowUid(row); !uid.isEmpty() && !grid.isRowEmpty(row))
            own.insert(std::move(uid));
    }
    BookUids book(std::move(own));
    // Indexed by grid row, so the slots of the header and of empty rows stay empty strings.
    std::vector<QString> uids(size_t(grid.RowCount()));
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (grid.isRowEmpty(row))
            continue;
        // The name alone, without copying the row, where it has one.
        QString identity = ContactUid::identityOfName(grid.cellView(1, row));
        if (identity.isEmpty())
            identity = ContactUid::identity(GridContacts::at(grid, row));
        uids[size_t(row)] =
            book.next(identity, grid.rowUid(row), wanted.empty() || wanted[size_t(row)]);
    }
    return uids;
}

} // namespace

std::vector<QString> GridContacts::uids(const AddressGrid& grid)
{
    return uidsOf(grid, {});
}

QList<Contact> GridContacts::rows(const AddressGrid& grid, const std::vector<int>& gridRows)
{
    // Each row's UID is the one an export of the whole book gives it, so
    // the entries before it are counted too.
    std::vector<bool> wanted(size_t(grid.RowCount()), false);
    for (const int row : gridRows) {
        if (row >= 1 && row < grid.RowCount())
            wanted[size_t(row)] = true;
    }
    const std::vector<QString> uids = uidsOf(grid, wanted);
    QList<Contact> contacts;
    contacts.reserve(qsizetype(gridRows.size()));
    for (const int row : gridRows) {
        // Rows out of range or empty are left out, so the result can be shorter than the request:
        // in a grid of four filled rows, {3, 9, 1} gives rows 3 and 1, in that order.
        if (row >= 1 && row < grid.RowCount() && !grid.isRowEmpty(row)) {
            Contact contact = at(grid, row);
            contact.uid = uids[size_t(row)];
            contacts.append(std::move(contact));
        }
    }
    return contacts;
}

Contact GridContacts::at(const AddressGrid& grid, int row)
{
    return Contact{grid.Cells(1, row), grid.Cells(2, row), grid.Cells(3, row), grid.Cells(4, row),
                   grid.Cells(5, row)};
}

int GridContacts::append(AddressGrid& grid, const QList<Contact>& contacts)
{
    // With a header and three entries this is 4: two contacts raise the count to 6, fill rows 4
    // and 5, and 4 is returned.
    const int first = grid.RowCount();
    if (contacts.isEmpty())
        return first;
    grid.setRowCount(first + int(contacts.size()));
    int row = first;
    for (const Contact& contact : contacts) {
        const QStringView cells[] = {contact.name, contact.telefon, contact.adresse,
                                     contact.geburtstag, contact.info};
        // A grid with fewer columns takes only the cells it has room for.
        for (int c = 0; c < 5 && c + 1 < grid.ColCount(); ++c) {
            if (!cells[c].isEmpty())
                grid.setCells(c + 1, row, cells[c]);
        }
        ++row;
    }
    grid.renumber();
    return first;
}

void GridContacts::writeHeader(AddressGrid& grid)
{
    SampleTable::fillHeader(grid);
}
