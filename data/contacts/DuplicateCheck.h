#pragma once

#include "Contact.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <utility>
#include <vector>

// Tells whether an imported contact is already in the address book: an entry
// with the same name (case, blanks and accents aside) and either a telephone
// number in common (digits only) or the same birthday (a date, not any
// text), or an entry equal in all five cells.
//
// Each entry's folded name, numbers and date are worked out once, when the
// check is built, and filed under a key per number, per date and for its
// cells. A check looks up the keys of the imported contact and compares
// only the entries filed under one of them, so its cost does not grow with
// how often a name occurs in the book.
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

    // How many entries the checks so far compared with the checked contact:
    // only those filed under one of its keys.
    qsizetype comparisons() const { return m_comparisons; }

    static QString foldedName(QStringView name);
    // The digits of each number in a telephone cell, a leading +49 or 0049
    // as the 0 of a German number.
    static QStringList phoneDigits(QStringView telefon);

private:
    // The keys of a contact: one per number and one for a birthday, both
    // with its folded name, and one for its five cells.
    static std::vector<std::size_t> keys(const Contact& contact);
    // The rule itself, for two contacts whose keys met.
    static bool same(const Contact& a, const Contact& b);
    static void fold(QStringView name, QString& out);
    // Calls `found` with each entry `contact` duplicates, latest first,
    // until it returns false.
    const Contact& at(qsizetype index) const;

    // The existing entries are shared, not copied; their keys sit in one
    // sorted array (key, entry), which costs less than a hash node each.
    QList<Contact> m_existing;
    std::vector<std::pair<std::size_t, qsizetype>> m_keys;
    QList<Contact> m_added;
    QMultiHash<std::size_t, qsizetype> m_addedKeys;
    mutable qsizetype m_comparisons = 0;
};
