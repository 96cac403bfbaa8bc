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

    friend bool operator==(const Contact&, const Contact&) = default;
};
