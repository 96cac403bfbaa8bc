/*
 * Turns the counts of one sync into the German report and tells whether it altered either side.
 * The lines for the file and the server always appear; conflicts, pairings and unfound contacts
 * get a line only when their count is above zero.
 */
#include "SyncSummary.h"

using namespace Qt::StringLiterals;

namespace {

QString side(const SyncSummary::Side& side)
{
    return QString::number(side.added) + u" neu, "_s + QString::number(side.changed) +
           u" geändert, "_s + QString::number(side.deleted) + u" gelöscht"_s;
}

} // namespace

// Sums the six per-side counts alone: a sync with paired at 3 and both sides at zero gives false.
bool SyncSummary::changedAnything() const
{
    return here.added + here.changed + here.deleted + server.added + server.changed +
               server.deleted >
           0;
}

QString SyncSummary::text(const QString& bookName) const
{
    QString out = u"Abgeglichen mit dem Adressbuch „"_s + bookName + u"“\n"_s;
    out += u"  in der Adressdatei: "_s + side(here) + u'\n';
    out += u"  auf dem Server: "_s + side(server) + u'\n';
    // Exactly 1 takes the singular: 1 gives "1 Konflikt", 2 gives "2 Konflikte".
    if (conflicts > 0)
        out += u"  "_s + QString::number(conflicts) +
               (conflicts == 1 ? u" Konflikt"_s : u" Konflikte"_s) +
               u": hier und auf dem Server anders geändert, beide Fassungen behalten (die "
               u"des Servers als eigener Eintrag)\n"_s;
    if (paired > 0)
        out += u"  "_s + QString::number(paired) + (paired == 1 ? u" Eintrag"_s : u" Einträge"_s) +
               u" mit einem Kontakt des Servers zusammengeführt\n"_s;
    if (notFound > 0)
        out += u"  "_s + QString::number(notFound) +
               (notFound == 1 ? u" Kontakt fand"_s : u" Kontakte fanden"_s) +
               u" keine Zeile in der außerhalb von Ordalis geänderten Adressdatei: auf dem "
               u"Server nicht gelöscht, wieder eingetragen\n"_s;
    return out;
}
