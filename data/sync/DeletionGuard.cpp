#include "DeletionGuard.h"

#include "UserError.h"

using namespace Qt::StringLiterals;

namespace {

bool tooMany(int deletions, qsizetype book)
{
    return deletions > DeletionGuard::Count && qsizetype(deletions) * 10 > book;
}

} // namespace

void DeletionGuard::check(const Deletions& deletions, bool force)
{
    const bool emptied = deletions.serverEmpty && deletions.contacts > 0 && deletions.here > 0;
    if (force || !(tooMany(deletions.onServer, deletions.contacts) ||
                   tooMany(deletions.here, deletions.entries) || emptied))
        return;
    QString text = u"Der Abgleich hält an, nichts wurde verändert: "_s;
    if (emptied)
        text += u"Das Adressbuch auf dem Server ist auf einmal leer. "_s;
    text += u"Er würde "_s + QString::number(deletions.here) +
            u" Einträge in der Adressdatei und "_s + QString::number(deletions.onServer) +
            u" Kontakte auf dem Server löschen. Ist das so gewollt, löscht „Ordalis --sync "
            u"--force“ sie."_s;
    throw UserError(text);
}
