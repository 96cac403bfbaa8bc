/*
 * Builds the German messages about recovery after the program ended abnormally: a question whether
 * unsaved changes should be restored, and a notice that an interrupted save has been completed.
 * Both functions just return text; showing it and acting on an answer is up to the caller.
 */
#include "RecoveryReport.h"

QString RecoveryReport::question(const QString& fileName, const QDateTime& lastWritten,
                                 bool fileChanged)
{
    const QDateTime local = lastWritten.toLocalTime();
    // The three values go into one arg() call, which fills the places in a single pass. Chained
    // calls would also replace a "%2" that happens to be part of the file name.
    QString text = QStringLiteral("Ordalis wurde nicht ordnungsgemäß beendet.\n\n"
                                  "Sollen die Änderungen an der Adressdatei\n%1\n"
                                  "wiederhergestellt werden, die am %2 um %3 Uhr noch nicht "
                                  "gespeichert waren?")
                       .arg(fileName, local.toString(QStringLiteral("dd.MM.yyyy")),
                            local.toString(QStringLiteral("HH:mm:ss")));
    if (fileChanged) {
        text += QStringLiteral(
            "\n\nDie Adressdatei wurde seitdem von einem anderen Programm oder einem zweiten "
            "Ordalis-Fenster geändert. Die Änderungen kommen trotzdem in die Tabelle; vor dem "
            "Speichern fragt Ordalis, ob die Datei überschrieben oder die Tabelle als Kopie "
            "gespeichert werden soll.");
    }
    return text;
}

QString RecoveryReport::saveFinished(const QString& fileName)
{
    return QStringLiteral("Ordalis wurde beendet, während es die Adressdatei\n%1\nspeicherte. "
                          "Die Datei war nur zum Teil geschrieben.\n\nDas Speichern wurde "
                          "jetzt aus seiner vollständigen Kopie zu Ende geführt; die Datei "
                          "ist vollständig.")
        .arg(fileName);
}
