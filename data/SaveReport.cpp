/*
 * Builds the German questions that ask whether to save although something would be lost. One lists
 * cells whose text would read back differently, the other warns that the table lacks entries after
 * a failed load. Both only return text; cells are named from the grid as it stands, so its rows
 * must still match the list passed in.
 */
#include "SaveReport.h"

#include "AddressGrid.h"

#include <QRegularExpression>

namespace {

// Counted in UTF-16 units, the closing "…" included: a name of 31 becomes its first 29 and the
// "…".
constexpr qsizetype LongestName = 30;

QString entryName(const AddressGrid& grid, int row)
{
    if (row == 0)
        return QStringLiteral("Kopfzeile");
    QString name = grid.cellView(1, row).toString();
    // A cell can hold several lines, but each entry takes one bullet line. If the first line is
    // blank, no name is left and only "Eintrag 5" is shown.
    const qsizetype lineEnd = name.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineEnd >= 0)
        name.truncate(lineEnd);
    name = name.trimmed();
    if (name.size() > LongestName)
        name = name.left(LongestName - 1) + u'…';
    const QString entry = QStringLiteral("Eintrag %1").arg(row);
    // The name is appended after arg() has run, so a "%1" inside it stays as typed.
    return name.isEmpty() ? entry : entry + QStringLiteral(" (") + name + u')';
}

QString columnName(const AddressGrid& grid, int col)
{
    if (col == 0)
        return QStringLiteral("Nummer");
    const QString header = grid.cellView(col, 0).toString().trimmed();
    return header.isEmpty() ? QStringLiteral("Spalte %1").arg(col) : header;
}

} // namespace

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
        text += cell.reason == AddressFile::LossyCell::Character
                    ? QStringLiteral("Zeichen, die die Datei nicht kennt, werden ersetzt.")
                    : QStringLiteral("ein Rückstrich (\\) vor r, n oder | oder am Ende wird beim "
                                     "Laden anders gelesen.");
    }
    // With 12 cells and `shown` 10, the list ends in "und 2 weitere."; with exactly 10 nothing is
    // added.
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
