#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringList>

class AddressGrid;
class DateReader;

// Ages and the list of today's birthdays, computed from the birthday column.
class Birthdays final
{
public:
    static constexpr int NameCol = 1;
    static constexpr int BirthdayCol = 4;

    // The age in whole years of 365.25 days between two local date-times,
    // in either order. Both are laid on one continuous line of milliseconds
    // (days since a fixed epoch times 86400000 plus the milliseconds since
    // local midnight); the distance is divided by 31557600000 and the
    // fraction dropped. Because a year counts 365.25 days, the age does not
    // always turn over at midnight of the birthday, but some hours later.
    // Gives 0 when either date-time is invalid.
    static qint64 ageInYears(const QDateTime& a, const QDateTime& b);

    // One line "<name> * <age> Jahre." for every data row, in grid order and
    // hidden rows included, whose birthday text reads as a date on the day
    // and month of `day`; the age is counted from that date to `day`, both at
    // midnight. Rows whose text is no date are skipped without a word.
    static QStringList lines(const AddressGrid& grid, const QDate& day, const DateReader& reader,
                             int currentYear);

    Birthdays() = delete;
};
