/*
 * Builds the German texts about how a sync ended. done() joins the counts of a finished sync into
 * one sentence; the other methods say why a sync did not happen, failed or was not saved.
 */
#include "SyncReport.h"

#include <QStringList>
#include <QTime>

using namespace Qt::StringLiterals;

namespace {

// Counts of zero are left out, so a side without changes gives an empty list, which done() tests
// for.
QStringList counts(const SyncSummary::Side& side)
{
    QStringList parts;
    if (side.added > 0)
        parts.append(QString::number(side.added) + u" neu"_s);
    if (side.changed > 0)
        parts.append(QString::number(side.changed) + u" geändert"_s);
    if (side.deleted > 0)
        parts.append(QString::number(side.deleted) + u" gelöscht"_s);
    return parts;
}

} // namespace

QString SyncReport::done(const SyncSummary& summary, const QTime& at, bool unsaved)
{
    QString text = u"Abgeglichen "_s + at.toString(u"HH:mm"_s) + u": "_s;
    // The table's side is always named, the server's only if something changed there. With nothing
    // here and 3 added on the server: "Abgeglichen 14:32: nichts Neues; auf dem Server 3 neu".
    const QStringList here = counts(summary.here);
    text += here.isEmpty() ? u"nichts Neues"_s : here.join(u", "_s);
    if (const QStringList server = counts(summary.server); !server.isEmpty())
        text += u"; auf dem Server "_s + server.join(u", "_s);
    // One and several need different German sentences; zero adds nothing. The conflicts below
    // follow the same pattern.
    if (summary.cameBack == 1)
        text += u"; 1 hier gelöschter Eintrag ist wieder da, auf dem Server geändert"_s;
    else if (summary.cameBack > 1)
        text += u"; "_s + QString::number(summary.cameBack) +
                u" hier gelöschte Einträge sind wieder da, auf dem Server geändert"_s;
    if (summary.conflicts == 1)
        text += u"; 1 Konflikt: beide Fassungen behalten"_s;
    else if (summary.conflicts > 1)
        text += u"; "_s + QString::number(summary.conflicts) +
                u" Konflikte: beide Fassungen behalten"_s;
    if (unsaved)
        text += u" (noch nicht gespeichert)"_s;
    return text;
}

// `error` shows only in the general case at the end; the three failures with a sentence of their
// own ignore it.
QString SyncReport::failed(SyncJob::Failure failure, const QString& error)
{
    switch (failure) {
    case SyncJob::Failure::Unreachable:
        return u"Server nicht erreichbar: die Änderungen gehen beim nächsten Abgleich mit"_s;
    case SyncJob::Failure::WrongPassword:
        return u"Abgleich: Der Server hat das Passwort abgelehnt. Mit F5 noch einmal versuchen"_s;
    case SyncJob::Failure::Refused:
        return u"Abgleich abgebrochen: nichts wurde verändert"_s;
    case SyncJob::Failure::None:
    case SyncJob::Failure::Other:
        break;
    }
    // One line: the status line has no room for more.
    QString line = error;
    // "\r\n" goes first, as one space. The other way round, the "\r" would be left in the line.
    line.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
    return u"Abgleich fehlgeschlagen: "_s + line;
}

QString SyncReport::busyElsewhere()
{
    return u"Abgleich: Ein anderes Ordalis gleicht diese Adressdatei gerade ab"_s;
}

QString SyncReport::notSaved(const QString& reason)
{
    // Made one line as in failed(), since `reason` may have several.
    QString line = reason;
    line.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
    return u"Abgeglichen, aber nicht gespeichert: "_s + line;
}

QString SyncReport::noPassword()
{
    return u"Abgleich: kein Passwort. Mit F5 noch einmal versuchen"_s;
}
