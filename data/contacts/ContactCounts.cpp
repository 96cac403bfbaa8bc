/*
 * Puts a number before its noun phrase, with the singular for exactly 1 and the plural for
 * everything else, so an empty result reads "0 Kontakte gefunden".
 */
#include "ContactCounts.h"

using namespace Qt::StringLiterals;

QString ContactCounts::of(qsizetype n, const QString& one, const QString& many)
{
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

QString ContactCounts::found(qsizetype contacts)
{
    return of(contacts, u"Kontakt gefunden"_s, u"Kontakte gefunden"_s);
}

QString ContactCounts::imported(qsizetype entries)
{
    return of(entries, u"Eintrag importiert"_s, u"Einträge importiert"_s);
}

QString ContactCounts::exported(qsizetype entries)
{
    return of(entries, u"Eintrag exportiert"_s, u"Einträge exportiert"_s);
}
