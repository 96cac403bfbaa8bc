#pragma once

#include "Contact.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Tells whether an imported contact is already in the address book: an entry
// with the same name (case, blanks and accents aside) and either a telephone
// number in common (digits only) or the same birthday, or an entry equal in
// all five cells. Entries are indexed by their folded name, so each check
// looks only at the few entries of that name.
class DuplicateCheck final
{
public:
    explicit DuplicateCheck(const QList<Contact>& existing);

    bool isDuplicate(const Contact& contact) const;
    // Takes an accepted import into the index, so that the same contact
    // twice in one file is caught too.
    void add(const Contact& contact);

    static QString foldedName(QStringView name);
    // The digits of each number in a telephone cell, a leading +49 or 0049
    // as the 0 of a German number.
    static QStringList phoneDigits(QStringView telefon);

private:
    struct Entry
    {
        Contact contact;
        QStringList phones;
        QString birthday;
    };
    static Entry entry(const Contact& contact);

    QHash<QString, QList<Entry>> m_byName;
};
