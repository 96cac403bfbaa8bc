#pragma once

#include <QString>

// One address book entry as the grid holds it, without its running number:
// the five cells an import fills and an export reads.
struct Contact
{
    QString name;
    QString telefon;
    QString adresse;
    QString geburtstag;
    QString info;
    // Not a cell: the contact's UID where one is known, a card's own or
    // one a sync keeps for the entry. The address file has no place for
    // it; an export derives one where it is empty (ContactUid).
    QString uid = {};

    // Two contacts are equal when their five cells are: the UID says who a
    // contact is, not what it holds.
    friend bool operator==(const Contact& a, const Contact& b)
    {
        return a.name == b.name && a.telefon == b.telefon && a.adresse == b.adresse &&
               a.geburtstag == b.geburtstag && a.info == b.info;
    }
};
