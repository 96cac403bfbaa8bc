#pragma once

#include "VCardProperty.h"
#include "VCardVersion.h"

#include <QString>
#include <QStringView>

#include <optional>

// Birthdays between the forms of vCard and CSV files and the grid's
// "24.12.1980", or "24.12." where the year is not known.
class BirthdayText final
{
public:
    struct Date
    {
        int year; // 0 where unknown
        int month;
        int day;
    };

    // The date a BDAY names, whatever its form; Apple's stand-in year
    // (X-APPLE-OMIT-YEAR, 1604) and year 0 count as no year.
    static std::optional<Date> fromIso(QStringView text, int omittedYear = -1);
    static std::optional<Date> fromProperty(const VCardProperty& bday);
    // A cell the program reads as a date: "24.12.1980" and the other ways
    // of writing it the grid accepts, or "24.12." without a year.
    static std::optional<Date> fromCell(QStringView cell);
    // Dates from CSV files: German, ISO or US order.
    static std::optional<Date> fromAny(QStringView text);

    static QString cellText(const Date& date);
    // The BDAY of a card. Versions 2.1 and 3.0 know no date without a
    // year: there it is Apple's year 1604 with X-APPLE-OMIT-YEAR, which
    // most readers take, and 4.0 has its own "--MMDD".
    static VCardProperty toProperty(const Date& date, VCardVersion version);
};
