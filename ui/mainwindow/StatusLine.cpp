#include "StatusLine.h"

#include "AddressGrid.h"
#include "Birthdays.h"
#include "DateReader.h"

#include <QDateTime>

#include <optional>

QString StatusLine::count(const AddressGrid& grid)
{
    return QStringLiteral("Adressen: ") + QString::number(grid.RowCount() - 1);
}

QString StatusLine::selection(const AddressGrid& grid, int row, const QDateTime& now)
{
    const QString BirthDateString = grid.Cells(Birthdays::BirthdayCol, row);
    const std::optional<QDate> BirthDate =
        DateReader::system().read(BirthDateString, now.date().year());
    const QString status = count(grid) + QStringLiteral("   <>   ") +
                           grid.Cells(Birthdays::NameCol, row) + QStringLiteral("  ");
    if (!BirthDate)
        return status + QStringLiteral(" - Kein Datum (Beispiel: 01.01.1900)");
    // Counted on the wall clock from the birth date's start, which exists
    // also where the local clock skipped that midnight.
    const qint64 Age = Birthdays::ageInYears(now.date(), now.time(), *BirthDate, QTime(0, 0));
    return status + QString::number(Age) + QStringLiteral("  Jahre.");
}
