/*
 * Builds German message texts from what a load or save found out, reading the grid only to name
 * entries and columns. Small helpers word an entry, a column or a count, and the public functions
 * join these into whole messages. Nothing is shown or decided here: where a text ends in a
 * question, asking it and acting on the answer are up to the caller.
 */
#include "SaveReport.h"

#include "AddressGrid.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// The limit includes the ellipsis: a name of 31 characters becomes its first 29 and "…", 30 in
// all, while one of exactly 30 stays whole.
constexpr qsizetype LongestName = 30;

// Row 0 is the header, so the row index is also the entry's number: row 3 is "Eintrag 3", followed
// in brackets by the text of column 1 if there is one.
QString entryName(const AddressGrid& grid, int row)
{
    if (row == 0)
        return QStringLiteral("Kopfzeile");
    QString name = grid.cellView(1, row).toString();
    // Only the first line is used, as a line break would tear the bullet apart. A cell that begins
    // with a break thus counts as having no name.
    const qsizetype lineEnd = name.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineEnd >= 0)
        name.truncate(lineEnd);
    name = name.trimmed();
    if (name.size() > LongestName)
        name = name.left(LongestName - 1) + u'…';
    const QString entry = QStringLiteral("Eintrag %1").arg(row);
    return name.isEmpty() ? entry : entry + QStringLiteral(" (") + name + u')';
}

QString columnName(const AddressGrid& grid, int col)
{
    // Column 0 has a fixed name whatever its header cell holds. The others take theirs from row 0,
    // and a blank header in column 4 gives "Spalte 4".
    if (col == 0)
        return QStringLiteral("Nummer");
    const QString header = grid.cellView(col, 0).toString().trimmed();
    return header.isEmpty() ? QStringLiteral("Spalte %1").arg(col) : header;
}

} // namespace

// An empty list would still give the heading and the question, so this is for calls with at least
// one cell.
QString SaveReport::lossyCells(const AddressGrid& grid,
                               const std::vector<AddressFile::LossyCell>& cells, int shown)
{
    QString text = QStringLiteral("Einige Texte kommen aus der Adressdatei nicht so zurück, wie "
                                  "sie jetzt in der Tabelle stehen:\n");
    const int count = int(cells.size());
    for (int i = 0; i < count && i < shown; ++i) {
        const AddressFile::LossyCell& cell = cells[size_t(i)];
        text += QStringLiteral("\n• ") + entryName(grid, cell.row) + QStringLiteral(", ") +
                columnName(grid, cell.col) + QStringLiteral(": ");
        // Only Character is tested for; every other reason gets the backslash text, so a new
        // reason needs its own branch.
        text += cell.reason == AddressFile::LossyCell::Character
                    ? QStringLiteral("Zeichen, die die Datei nicht kennt, werden ersetzt.")
                    : QStringLiteral("ein Rückstrich (\\) vor r, n oder | oder am Ende wird beim "
                                     "Laden anders gelesen.");
    }
    // With seven cells and `shown` at 5, the loop lists five and this adds "und 2 weitere."
    if (count > shown)
        text += QStringLiteral("\n\nund %1 weitere.").arg(count - shown);
    text += QStringLiteral("\n\nTrotzdem speichern?");
    return text;
}

QString SaveReport::failedLoad(const QString& fileName)
{
    return QStringLiteral("Die Adressdatei\n%1\nkonnte beim Start nicht gelesen werden. Die "
                          "Tabelle enthält daher nicht alle Einträge der Datei.\n\n"
                          "Beim Speichern wird die Datei mit dem Inhalt der Tabelle "
                          "überschrieben.\n\nTrotzdem speichern?")
        .arg(fileName);
}

namespace {

QString number(long long value)
{
    // The locale is fixed so that 12345 reads "12.345" whatever the system's own settings are.
    return QLocale(QLocale::German, QLocale::Germany).toString(value);
}

// "1 Zeile", "998 Zeilen"
QString counted(long long value, const char16_t* one, const char16_t* many)
{
    // Only exactly 1 takes the singular; 0 would read "0 Zeilen".
    return number(value) + u' ' + QString::fromUtf16(value == 1 ? one : many);
}

} // namespace

QString SaveReport::leftOut(const QString& fileName, const LeftOut& leftOut)
{
    // The file name goes in before any bullet is appended, and each bullet fills its own
    // placeholders, so a "%1" within the name is not mistaken for one of them.
    QString text = QStringLiteral("Die Adressdatei\n%1\nenthält Text, der beim Start nicht in "
                                  "die Tabelle geladen wurde. Beim Speichern ginge er verloren:\n")
                       .arg(fileName);
    if (leftOut.bytesAfterEndMark > 0) {
        text += QStringLiteral("\n• %1 (%2) hinter dem Dateiende-Zeichen (Strg+Z) in Zeile %3")
                    .arg(counted(leftOut.linesAfterEndMark, u"Zeile", u"Zeilen"),
                         counted(leftOut.bytesAfterEndMark, u"Byte", u"Bytes"),
                         number(leftOut.endMarkLine));
    }
    if (leftOut.linesWithExtraCells > 0) {
        text += QStringLiteral("\n• der Text nach der sechsten Spalte in %1, zuerst in Zeile %2")
                    .arg(counted(leftOut.linesWithExtraCells, u"Zeile", u"Zeilen"),
                         number(leftOut.firstLineWithExtraCells));
    }
    text += QStringLiteral("\n\nTrotzdem überschreiben?");
    return text;
}

QString SaveReport::fileChanged(const QString& fileName, const FileVersion& now, bool existedAtLoad)
{
    const QDateTime when = now.modified();
    const QString moment = when.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" um ") +
                           when.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" Uhr");
    const QString what =
        existedAtLoad
            ? QStringLiteral("wurde am %1 geändert, nachdem Ordalis sie geladen hat")
            : QStringLiteral("wurde am %1 angelegt, nachdem Ordalis ohne sie gestartet ist");
    // Name and moment are filled into separate strings and joined afterwards, again to leave a
    // "%1" in the file name alone.
    return QStringLiteral("Die Adressdatei\n%1\n").arg(fileName) + what.arg(moment) +
           QStringLiteral(", von einem anderen Programm oder einem zweiten Ordalis-Fenster.\n\n"
                          "Überschreiben ersetzt diese Fassung durch die Tabelle; was dort "
                          "geändert wurde, geht verloren.\n"
                          "Als Kopie speichern lässt die Datei, wie sie ist, und schreibt die "
                          "Tabelle in eine neue Datei daneben.");
}

QString SaveReport::copySaved(const QString& fileName, const QString& copy)
{
    // Both paths go in with one call: with two chained ones, a "%2" in the copy's path would be
    // replaced by the file name.
    return QStringLiteral("Die Tabelle wurde als Kopie gespeichert:\n%1\n\nDie Adressdatei\n%2\n"
                          "bleibt, wie sie ist.")
        .arg(copy, fileName);
}
