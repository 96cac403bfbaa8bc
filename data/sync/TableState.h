#pragma once

#include "Contact.h"
#include "SyncStatus.h"

#include <QString>

#include <vector>

class AddressGrid;

// What the table holds now against what the last sync left: for each
// known contact whether its row changed, was removed, or could not be
// found; and the rows nobody knows yet, each with the UID it will carry.
class TableState final
{
public:
    enum class Change
    {
        None,
        Changed,
        Deleted,
        // Its row was not found in a file changed elsewhere.
        Missing,
    };

    struct Known
    {
        Change change = Change::None;
        int row = 0;
        // Its row's cells in the address file's form.
        Contact contact;
    };

    struct NewRow
    {
        int row;
        Contact contact;
        // The UID an export gives the row (GridContacts::uids).
        QString uid;
        // The name its card is created under: made from its content and its
        // place among rows alike, the same every time until the row changes.
        QString name;
    };

    // The rows carry their contacts as tags (RowIdentity).
    TableState(const AddressGrid& grid, const std::vector<SyncRecord>& records);

    const Known& known(size_t record) const { return m_known[record]; }
    const std::vector<NewRow>& added() const noexcept { return m_added; }
    // Rows that hold an entry.
    qsizetype entries() const noexcept { return m_entries; }

private:
    std::vector<Known> m_known;
    std::vector<NewRow> m_added;
    qsizetype m_entries = 0;
};
