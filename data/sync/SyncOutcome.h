#pragma once

#include "Contact.h"
#include "SyncStatus.h"
#include "SyncSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

class AddressGrid;
class SyncTracking;

// What one sync did on the server and means to do to the table, decided
// on a copy of the table whose every row carries a tag (RowIdentity): the
// rows to change and to remove, the contacts as both sides now hold them,
// and the server's new token.
//
// It is applied to the table the copy was taken from, also when the user
// changed that table meanwhile (the window's sync runs off its thread).
// Rows are found by their tags wherever a sort moved them; a cell the user
// changed since the copy keeps the user's text, a row the user changed is
// never removed, and the records are left so that the next sync sees the
// user's changes as changes of this side: where the sync brought in
// another text for the same cell, it asks again as for any conflict; a row
// the user emptied whose contact the server changed comes back then.
class SyncOutcome final
{
public:
    struct Kept
    {
        SyncRecord record;
        // The copy's row that holds the contact, or 0 for one to add.
        int row = 0;
        // Its cells as the server holds them now, in the file's form.
        Contact content;
        // The card's version before this sync; empty for a contact it
        // found or made.
        QString etagBefore;
    };

    SyncSummary summary;
    QString token;
    // Every contact both sides hold after the sync, in the status's order.
    std::vector<Kept> contacts;
    // Rows of the copy whose cells change, and rows to remove.
    std::map<int, Contact> rowUpdates;
    std::set<int> rowDeletes;

    struct Applied
    {
        // The table's rows removed, ascending, numbered as before.
        std::vector<int> removed;
        // Rows whose changes since the copy were kept over the sync's.
        int keptEdits = 0;

        // Where a row of the table before is now; 0 for one removed.
        int rowAfter(int row) const;
    };

    // Gives every row that carries no tag one no record has, so that a
    // copy of the table finds its way back to each row; before decide().
    static void tagNewRows(AddressGrid& grid, size_t records);

    // What applying the outcome to a table does, worked out without
    // changing it; valid with this outcome only.
    struct Plan
    {
        // A cell the sync gives a new text (one of rowUpdates' texts).
        struct CellWrite
        {
            int row;
            int col;
            const QString* text;
        };
        std::vector<CellWrite> writes;
        Applied applied;
        // For each of `contacts`, its row, or -1 for one added at the end.
        std::vector<int> rows;
        std::vector<SyncRecord> records;
        // The records' UIDs, for the row tags.
        QStringList uids;
        QList<Contact> appended;
    };

    // Changes `grid` and hands `tracking` the new state. `copy` is the
    // table the sync was decided on (it may be `grid` itself).
    Applied applyTo(AddressGrid& grid, const AddressGrid& copy, SyncTracking& tracking) const;
    // The two halves of applyTo: the plan only reads, so that for a table
    // nobody changed since its copy (`grid` and `copy` then both the copy)
    // it can be worked out in another thread, and carrying it out costs the
    // table's thread no more than the changes themselves.
    Plan plan(const AddressGrid& grid, const AddressGrid& copy) const;
    Applied carryOut(AddressGrid& grid, Plan plan, SyncTracking& tracking) const;
};
