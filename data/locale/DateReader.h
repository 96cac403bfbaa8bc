#pragma once

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// Reads a birthday text as a date, the way the user writes dates: the fields
// in the order of the short date pattern of the regional settings, separated
// by the date separator, by blanks or by nothing at all ("24.12.1980",
// "24 12 1980", "24121980"), the year optional and two-digit years placed in
// a 50-year window around the current year.
//
// The pattern is digested once at construction into a short list of fields
// and separators; read() then only walks that list and the text, without
// allocating, because it runs for every row of the grid.
class DateReader final
{
public:
    // From a locale's short date format (QLocale::dateFormat(QLocale::ShortFormat)).
    explicit DateReader(const QLocale& locale);
    // From a pattern in Qt's date format letters (d, M, y) and the separator
    // character. A run of exactly four y reads a four-digit year; any other
    // run of a field letter reads the field with two digits. Blanks are
    // ignored; every other character, quoted text and letters other than d,
    // M and y stand for a separator. Weekday names (ddd, dddd) are left out,
    // month names (MMM, MMMM) are read as month numbers. A pattern without a
    // day or without a month reads no text as a date; one without a year
    // takes every date in the current year.
    DateReader(QStringView shortPattern, QChar separator);

    // The date the text names, or nothing. currentYear supplies a missing
    // year and places a year written with one or two digits.
    std::optional<QDate> read(QStringView text, int currentYear) const;

    // The same, as plain numbers: spares the day-number arithmetic of QDate
    // where most dates are only compared by day and month.
    struct Parts
    {
        int year;
        int month;
        int day;
    };
    std::optional<Parts> readParts(QStringView text, int currentYear) const;

    // A reader for the user's current regional settings. The short date
    // pattern of QLocale::system() is compared on each call with the one the
    // reader was built from, and the reader is rebuilt when it differs. The
    // reference stays valid; its reader changes with the settings.
    static const DateReader& system();

    // The date separator: a separator in the pattern accepts this character
    // and the pattern's own character at that place.
    QChar separator() const { return QChar(m_separator); }

private:
    enum class Kind : std::uint8_t
    {
        Day,
        Month,
        Year,
        Separator,
    };

    struct Item
    {
        Kind kind;
        // Separator: the pattern's character at this place.
        // Year: how many digits the pattern gives the year (4, or 2).
        char16_t value;
    };

    // The fields as the text gives them; the year before it is placed in
    // the window.
    struct Fields
    {
        int day = 0;
        int month = 0;
        qint64 year = 0;    // wide enough for any current year and window
        int yearDigits = 0; // 0: the year is missing
    };

    static constexpr std::uint8_t fieldBit(Kind kind) { return std::uint8_t(1u << unsigned(kind)); }

    // False when the text is no date of the pattern.
    bool readFields(QStringView text, Fields& fields) const;

    void addItem(Kind kind, char16_t value);

    std::vector<Item> m_items;
    char16_t m_separator;
    bool m_usable = false;
};
