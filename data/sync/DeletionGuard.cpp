/*
 * Weighs the planned deletions against the size of the book on each side and throws a message with
 * both counts when they are too many. The message adds a sentence when the server's book is empty.
 */
#include "DeletionGuard.h"

#include "UserError.h"

using namespace Qt::StringLiterals;

namespace {

bool tooMany(int deletions, qsizetype book)
{
    // Both limits must be passed: 11 of 100 trips (110 > 100), 11 of 110 does not, nor does 10 of
    // 10.
    return deletions > DeletionGuard::Count && qsizetype(deletions) * 10 > book;
}

bool emptied(const DeletionGuard::Deletions& deletions)
{
    // Catches small books too, which the count alone lets through: 3 known contacts, none left, 3
    // entries to go.
    return deletions.serverEmpty && deletions.contacts > 0 && deletions.here > 0;
}

} // namespace

bool DeletionGuard::trips(const Deletions& deletions)
{
    return tooMany(deletions.onServer, deletions.contacts) ||
           tooMany(deletions.here, deletions.entries) || emptied(deletions);
}

void DeletionGuard::check(const Deletions& deletions, bool force)
{
    if (force || !trips(deletions))
        return;
    QString text = u"Der Abgleich hält an, nichts wurde verändert: "_s;
    if (emptied(deletions))
        text += u"Das Adressbuch auf dem Server ist auf einmal leer. "_s;
    text += u"Er würde "_s + QString::number(deletions.here) +
            u" Einträge in der Adressdatei und "_s + QString::number(deletions.onServer) +
            u" Kontakte auf dem Server löschen. Ist das so gewollt, löscht „Ordalis --sync "
            u"--force“ sie."_s;
    throw Refused(text);
}
