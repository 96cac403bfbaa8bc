#include "GridContacts.h"

#include "AddressGrid.h"
#include "ContactUid.h"
#include "SampleTable.h"

#include <QHash>

QList<Contact> GridContacts::all(const AddressGrid& grid)
{
    QList<Contact> contacts;
    contacts.reserve(grid.RowCount());
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (!grid.isRowEmpty(row))
            contacts.append(at(grid, row));
    }
    return contacts;
}

QList<Contact> GridContacts::rows(const AddressGrid& grid, const std::vector<int>& gridRows)
{
    // Each row's UID is the one an export of the whole book gives it, so
    // the entries before it are counted too.
    QHash<int, QString> uids;
    for (const int row : gridRows)
        uids.insert(row, QString());
    QHash<QString, int> seen;
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (grid.isRowEmpty(row))
            continue;
        const bool wanted = uids.contains(row);
        // The name alone, without copying the row, where it has one.
        QString identity = ContactUid::identityOfName(grid.cellView(1, row));
        if (identity.isEmpty())
            identity = ContactUid::identity(at(grid, row));
        int& earlier = seen[identity];
        if (wanted)
            uids[row] = ContactUid::fromIdentity(identity, earlier);
        ++earlier;
    }
    QList<Contact> contacts;
    contacts.reserve(qsizetype(gridRows.size()));
    for (const int row : gridRows) {
        if (row >= 1 && row < grid.RowCount() && !grid.isRowEmpty(row)) {
            Contact contact = at(grid, row);
            contact.uid = uids.value(row);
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
    const int first = grid.RowCount();
    if (contacts.isEmpty())
        return first;
    grid.setRowCount(first + int(contacts.size()));
    int row = first;
    for (const Contact& contact : contacts) {
        const QStringView cells[] = {contact.name, contact.telefon, contact.adresse,
                                     contact.geburtstag, contact.info};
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
