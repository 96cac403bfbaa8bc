/*
 * Composes the German messages as plain strings: nothing here reads a file, shows a dialog or
 * keeps state, so the functions can be called in any order. The caller has already found out what
 * happened and passes it in as names, a time and a Restore value. Two local helpers split that one
 * time into the date and the clock time that the sentences name separately.
 */
#include "RecoveryReport.h"

namespace {

// Converts to local time before formatting, as clock() does, so that the two halves agree: at
// UTC+1, 23:30 UTC on 31 January reads 01.02. here and 00:30:00 there. An invalid time gives an
// empty string and leaves a gap in the sentence.
QString day(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString clock(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString RecoveryReport::question(const QString& fileName, const QDateTime& lastWritten,
                                 Restore restore)
{
    // Shared by the two cases in which the file has changed; OntoTheFile never shows it.
    const QString changed = QStringLiteral(
        "Die Adressdatei wurde seitdem von einem anderen Programm oder einem zweiten "
        "Ordalis-Fenster geändert.");
    if (restore == Restore::Impossible) {
        // The three values go into one arg() call, which fills all places in a single pass: a file
        // name that itself contains "%2" stays as it is. Chained calls would replace it. The call
        // binds to this first literal only, before the parts are joined.
        return QStringLiteral("Ordalis wurde nicht ordnungsgemäß beendet.\n\nDie Änderungen an "
                              "der Adressdatei\n%1,\ndie am %2 um %3 Uhr noch nicht gespeichert "
                              "waren, lassen sich nicht wiederherstellen. ")
                   .arg(fileName, day(lastWritten), clock(lastWritten)) +
               changed +
               QStringLiteral(
                   " Die Fassung, an der die Änderungen gemacht wurden, gibt es nicht mehr; in "
                   "der geänderten Datei kämen sie an falsche Einträge.\n\n„Aufbewahren“ lässt "
                   "sie für einen späteren Start liegen, etwa bis die frühere Fassung aus einer "
                   "Sicherung zurückgeholt ist; „Verwerfen“ löscht sie.");
    }
    QString text = QStringLiteral("Ordalis wurde nicht ordnungsgemäß beendet.\n\n"
                                  "Sollen die Änderungen an der Adressdatei\n%1\n"
                                  "wiederhergestellt werden, die am %2 um %3 Uhr noch nicht "
                                  "gespeichert waren?")
                       .arg(fileName, day(lastWritten), clock(lastWritten));
    // OntoTheFile adds nothing and returns the bare question; AsAWhole appends what the user must
    // know before agreeing.
    if (restore == Restore::AsAWhole) {
        text += QStringLiteral("\n\n") + changed +
                QStringLiteral(
                    " Die Tabelle kommt so zurück, wie sie damals war, ohne die Einträge der "
                    "geänderten Datei; vor dem Speichern fragt Ordalis, ob die Datei "
                    "überschrieben oder die Tabelle als Kopie gespeichert werden soll.");
    }
    return text;
}

// The text says the save is already complete, so it fits only after the copy was written out
// successfully.
QString RecoveryReport::saveFinished(const QString& fileName)
{
    return QStringLiteral("Ordalis wurde beendet, während es die Adressdatei\n%1\nspeicherte. "
                          "Die Datei war nur zum Teil geschrieben.\n\nDas Speichern wurde "
                          "jetzt aus seiner vollständigen Kopie zu Ende geführt; die Datei "
                          "ist vollständig.")
        .arg(fileName);
}

// `option` is put into the sentence as given, so it must be spelled as the user would type it. The
// text also promises that the address file stays unchanged and that the changes are kept.
QString RecoveryReport::changesWaiting(const QString& fileName, const QDateTime& lastWritten,
                                       const QString& option)
{
    return QStringLiteral(
               "Ordalis wurde nicht ordnungsgemäß beendet und hat ungespeicherte Änderungen an "
               "der Adressdatei\n%1\nvom %2 um %3 Uhr hinterlassen. Die Adressdatei bleibt "
               "unverändert.\nBitte zuerst Ordalis öffnen und die Änderungen wiederherstellen "
               "oder verwerfen, oder mit %4 trotzdem fortfahren; die Änderungen bleiben dann "
               "erhalten und werden beim nächsten Start angeboten.")
        .arg(fileName, day(lastWritten), clock(lastWritten), option);
}

// Promises another offer at the next start, so the record must still be there afterwards.
QString RecoveryReport::baseChanged(const QString& file)
{
    return QStringLiteral("Die Datei %1 hat sich eben geändert; die Änderungen wurden nicht "
                          "wiederhergestellt und werden beim nächsten Start wieder angeboten.")
        .arg(file);
}

// Names the record, not the address file, and promises no later offer, unlike baseChanged().
QString RecoveryReport::baseLost(const QString& record)
{
    return QStringLiteral("Die Änderungen in %1 lassen sich nicht wiederherstellen: die Fassung "
                          "der Adressdatei, an der sie gemacht wurden, gibt es nicht mehr.")
        .arg(record);
}
