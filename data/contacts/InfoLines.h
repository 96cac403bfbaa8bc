#pragma once

#include "ContactMapping.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// An info cell in its parts: the labelled lines at its top that stand for
// properties ("E-Mail: …", "Firma: …", "Adresse (dienstlich): …"), in the
// order an import writes them, and the rest, which is the note. An import
// writes a cell from them, an export reads one back into them.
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

    // A line for `value`, unless it is blank.
    void add(ContactMapping::Line line, const QString& value);
    // An address an import found: the first goes into the address cell,
    // every further one into a line of its own.
    void addAddress(QString& addressCell, const QString& label, const QString& text);
    // The cell: the lines, then the rest.
    QString text() const;

    // The e-mail addresses a card and a CSV row give for this info: the
    // lead's and those that the rest names (InfoEmails), in that order.
    QStringList emails() const;
};
