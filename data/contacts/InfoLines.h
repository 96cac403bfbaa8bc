#pragma once

#include "ContactMapping.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// An info cell as an export reads it: the labelled lines at its top that
// stand for properties ("E-Mail: …", "Firma: …", "Adresse (dienstlich):
// …"), as long as they come in the order an import writes them, and the
// rest, which is the note.
struct InfoLines
{
    struct Entry
    {
        ContactMapping::Line line;
        QString label; // an address's kind, "dienstlich" in "Adresse (dienstlich): …"
        QString value;
    };

    QList<Entry> lead;
    QString rest;

    // Further addresses are taken only where the entry has an address
    // cell: an import puts the first address it finds there.
    static InfoLines of(QStringView info, bool hasAddress);

    // The e-mail addresses a card and a CSV row give for this info: the
    // lead's and those that the rest names (InfoEmails), in that order.
    QStringList emails() const;
};
