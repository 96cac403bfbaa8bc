#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The UIDs of a book's entries, handed out in book order: an entry that
// carries a UID of its own keeps it, every other one gets the UID
// ContactUid derives for it, and never one that another entry carries
// already (a derived one that is taken is passed over for the next count
// of the same identity). Where no entry carries a UID of its own, the
// result is the derived UID of every entry, unchanged.
class BookUids final
{
public:
    // `own`: the UIDs the book's entries carry of their own.
    explicit BookUids(QSet<QString> own);

    // The UID of the next entry in book order whose identity (see
    // ContactUid::identity) is `identity`: `own` where it carries one.
    // Where `wanted` is false the caller does not need the UID, and it is
    // worked out only where a later entry's may depend on it.
    QString next(const QString& identity, const QString& own = {}, bool wanted = true);

private:
    QSet<QString> m_taken;
    QHash<QString, int> m_earlier;
    // Whether any entry carried a UID of its own: only then can a derived
    // one be taken.
    bool m_check;
};
