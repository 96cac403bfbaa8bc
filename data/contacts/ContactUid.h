#pragma once

#include "Contact.h"

#include <QList>
#include <QString>
#include <QStringView>

// The UID a card gets for an entry. Where the entry's own UID is known (a
// card it came from in the same run, or what a sync keeps for it), that
// one; otherwise one derived from the entry, so that every export gives the
// same entry the same UID and a program that keys its contacts by UID
// updates the contact instead of adding it again.
//
// What stays the same when a cell is edited is the person, that is the
// name: the UID is a name-based UUID (version 5) of the name as the
// duplicate check folds it (case, blanks and accents aside), and of how
// many entries of that name come before it in the book, so that two
// entries of one name, even with the same five cells, get two UIDs. Edits
// of any other cell, sorting and adding rows elsewhere keep it; renaming
// the entry or removing an entry of the same name above it gives a new
// one. An entry without a name is known by its five cells.
class ContactUid final
{
public:
    // `earlier` is the number of entries with the same name before this
    // one in the book.
    static QString derived(const Contact& contact, int earlier);
    // Gives every contact of `book`, the whole address book in its order,
    // that has no UID its derived one, passing over those that other
    // contacts of the book carry (BookUids).
    static void assign(QList<Contact>& book);
    // What the UID is made of besides the count: the folded name, or the
    // cells for a contact without one.
    static QString identity(const Contact& contact);
    // The same from the name alone; empty for a name that folds to nothing.
    static QString identityOfName(QStringView name);
    static QString fromIdentity(const QString& identity, int earlier);
};
