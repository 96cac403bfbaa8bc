#pragma once

#include <QDate>
#include <QStringList>
#include <QTime>

class AddressGrid;
class DateReader;

// Ages and the list of today's birthdays, computed from the birthday column.
class Birthdays final
{
public:
    static constexpr int NameCol = 1;
    static constexpr int BirthdayCol = 4;

    // The age in whole years of 365.25 days between two moments of the local
    // wall clock, each given as a date and a time of day, in either order.
    // Both are laid on one continuous line of milliseconds (days since a
    // fixed epoch times 86400000 plus the milliseconds since midnight); the
    // distance is divided by 31557600000 and the fraction dropped. Because a
    // year counts 365.25 days, the age does not always turn over at midnight
    // of the birthday, but some hours later. No time zone takes part: on a
    // day whose local clock skips midnight, midnight still counts as the
    // day's start. Gives 0 when either date is invalid.
    static qint64 ageInYears(QDate dateA, QTime timeA, QDate dateB, QTime timeB);

    // One line "<name> * <age> Jahre." for every data row, in grid order and
    // hidden rows included, whose birthday text reads as a date on the day
    // and month of `day`; the age is counted from that date to `day`, both at
    // midnight. Rows whose text is no date are skipped without a word.
    static QStringList lines(const AddressGrid& grid, const QDate& day, const DateReader& reader,
                             int currentYear);

    Birthdays() = delete;
};
