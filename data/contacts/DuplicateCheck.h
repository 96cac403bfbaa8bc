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
    // Every entry it duplicates, ascending: indexes into the existing
    // entries, then into those added since.
    QList<qsizetype> matches(const Contact& contact) const;
    // Takes an accepted import into the index, so that the same contact
    // twice in one file is caught too.
    void add(const Contact& contact);

    static QString foldedName(QStringView name);
    // The digits of each number in a telephone cell, a leading +49 or 0049
    // as the 0 of a German number.
    static QStringList phoneDigits(QStringView telefon);

private:
    struct Key
    {
        QStringList phones;
        QString birthday;
    };
    // Numbers and birthday are only worked out for entries of the same
    // name, which keeps building the index to folding the names.
    static Key key(const Contact& contact);

    static void fold(QStringView name, QString& out);
    // Calls `found` with each entry `contact` duplicates, latest first,
    // until it returns false.
    template<typename Found>
    void forEachMatch(const Contact& contact, Found&& found) const;
    const Contact& at(qsizetype index) const;

    // The existing entries are shared, not copied. Entries whose folded
    // names hash alike form a chain through m_next, so that the index costs
    // one hash node per name and neither a string nor a list per name;
    // the names of a chain are compared when a check walks it.
    QList<Contact> m_existing;
    QList<Contact> m_added;
    QList<qsizetype> m_next;
    QHash<size_t, qsizetype> m_firstByName;
};
