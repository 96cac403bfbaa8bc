#include "Birthdays.h"

#include "AddressGrid.h"
#include "DateReader.h"

namespace {

constexpr qint64 MsecsPerDay = 86400000;
// 365.25 days = 1461 quarter days; one quarter day is 21600000 ms.
constexpr qint64 MsecsPerQuarterDay = 21600000;
constexpr qint64 QuarterDaysPerYear = 1461;
static_assert(MsecsPerQuarterDay * 4 == MsecsPerDay);
static_assert(MsecsPerQuarterDay * QuarterDaysPerYear == 31557600000);

// floor(a / b) for b > 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// |days * 86400000 + msecs| / 31557600000, fraction dropped. Counted in
// quarter days so that no product can overflow, whatever dates QDate holds:
// flooring to whole quarter days first does not change the result, since a
// year is a whole number of them.
qint64 yearsBetween(qint64 days, qint64 msecs)
{
    if (days < 0 || (days == 0 && msecs < 0)) {
        days = -days;
        msecs = -msecs;
    }
    const qint64 quarterDays = days * 4 + floorDiv(msecs, MsecsPerQuarterDay);
    return quarterDays / QuarterDaysPerYear;
}

} // namespace

qint64 Birthdays::ageInYears(QDate dateA, QTime timeA, QDate dateB, QTime timeB)
{
    if (!dateA.isValid() || !dateB.isValid())
        return 0;
    const qint64 days = dateA.toJulianDay() - dateB.toJulianDay();
    const qint64 msecs = qint64(timeA.msecsSinceStartOfDay()) - timeB.msecsSinceStartOfDay();
    return yearsBetween(days, msecs);
}

QStringList Birthdays::lines(const AddressGrid& grid, const QDate& day, const DateReader& reader,
                             int currentYear)
{
    QStringList result;
    if (!day.isValid())
        return result;
    const int targetDay = day.day();
    const int targetMonth = day.month();
    const int rows = grid.RowCount();
    for (int row = 1; row < rows; ++row) {
        const std::optional<DateReader::Parts> born =
            reader.readParts(grid.cellView(BirthdayCol, row), currentYear);
        if (!born || born->day != targetDay || born->month != targetMonth)
            continue;
        // Both ends lie at midnight: only whole days count.
        const qint64 age = yearsBetween(
            day.toJulianDay() - QDate(born->year, born->month, born->day).toJulianDay(), 0);
        result.append(grid.cellView(NameCol, row) + u" * " + QString::number(age) + u" Jahre.");
    }
    return result;
}
