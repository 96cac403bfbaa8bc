/*
 * Reads birthdays from vCard values, grid cells and CSV texts into a Date, and writes a Date back
 * as cell text or as a BDAY property. The readers bring their input to year, month and day and
 * pass it through checked(), so a Date they return exists in the calendar. Year 0 stands for an
 * unknown year throughout, and both writers choose their form by it. fromAny tries ISO first, then
 * US order where there is a slash, then the forms of a cell.
 */
#include "BirthdayText.h"

#include "DateReader.h"

#include <QDate>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr int AppleNoYear = 1604;

// QDate knows no year 0, so a leap year takes its place.
bool isRealDate(int year, int month, int day)
{
    // Without a year, 29 February must stay possible.
    return QDate::isValid(year == 0 ? 2000 : year, month, day);
}

std::optional<BirthdayText::Date> checked(int year, int month, int day)
{
    if (!isRealDate(year, month, day))
        return std::nullopt;
    return BirthdayText::Date{year, month, day};
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

std::optional<BirthdayText::Date> BirthdayText::fromIso(QStringView text, int omittedYear)
{
    QStringView date = text.trimmed();
    // A time of day belongs to no birthday; taking only the date part keeps
    // time zones from moving it to the day before.
    const qsizetype t = date.indexOf(u'T');
    if (t >= 0)
        date = date.first(t);
    QString digits;
    for (const QChar c : date.sliced(date.startsWith(u"--") ? 2 : 0)) {
        // QChar::isDigit also accepts digits of other scripts, hence the limit to ASCII.
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c != u'-')
            return std::nullopt;
    }
    // Hyphens are gone from `digits` by now, so "--1224" and "--12-24" both give month 12 and day
    // 24.
    if (date.startsWith(u"--")) {
        if (digits.size() != 4)
            return std::nullopt;
        return checked(0, QStringView(digits).first(2).toInt(),
                       QStringView(digits).sliced(2).toInt());
    }
    // Only a complete date passes. "24-12-1980" also has eight digits, but reads as year 2412 and
    // month 19, which checked() turns down.
    if (digits.size() != 8)
        return std::nullopt;
    int year = QStringView(digits).first(4).toInt();
    const int month = QStringView(digits).sliced(4, 2).toInt();
    const int day = QStringView(digits).sliced(6, 2).toInt();
    if (year == omittedYear || year == AppleNoYear || year == 0)
        year = 0;
    return checked(year, month, day);
}

std::optional<BirthdayText::Date> BirthdayText::fromProperty(const VCardProperty& bday)
{
    const QStringList omit = bday.param(u"X-APPLE-OMIT-YEAR");
    bool ok = false;
    // -1 stands for no omitted year: four digits never give it, so it matches nothing in fromIso.
    // A parameter that is not a number is treated the same way.
    const int omittedYear = omit.isEmpty() ? -1 : omit.constFirst().toInt(&ok);
    return fromIso(bday.value, ok ? omittedYear : -1);
}

std::optional<BirthdayText::Date> BirthdayText::fromCell(QStringView cell)
{
    // Day and month alone are handled before the reader is asked, so "29.2." is checked against a
    // leap year and accepted.
    static const QRegularExpression noYear(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.?\\s*$"));
    const QRegularExpressionMatch match = noYear.match(cell);
    if (match.hasMatch())
        return checked(0, match.capturedView(2).toInt(), match.capturedView(1).toInt());
    static const DateReader german(u"dd.MM.yyyy", u'.');
    // The reader fills a missing year with the current one; reading under
    // two different current years tells a missing year from a written one.
    const std::optional<DateReader::Parts> first = german.readParts(cell, 2000);
    const std::optional<DateReader::Parts> second = german.readParts(cell, 2001);
    if (!first || !second)
        return std::nullopt;
    if (first->year == 2000 && second->year == 2001)
        return checked(0, first->month, first->day);
    // A year that does not depend on the current one needs no clock, which
    // asks the system for the time zone on every call.
    if (first->year == second->year)
        return checked(first->year, first->month, first->day);
    // Left over is a year that changes with the current one without simply being it, so the real
    // current year has to decide.
    const std::optional<DateReader::Parts> parts =
        german.readParts(cell, QDate::currentDate().year());
    if (!parts)
        return std::nullopt;
    return checked(parts->year, parts->month, parts->day);
}

std::optional<BirthdayText::Date> BirthdayText::fromAny(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (std::optional<Date> iso = fromIso(trimmed))
        return iso;
    // A slash settles the US order: "12/24/1980" is 24 December, while "24/12/1980" fails on month
    // 24 and is not tried in another order.
    if (trimmed.contains(u'/')) {
        static const QRegularExpression us(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
        const QRegularExpressionMatch match = us.match(trimmed);
        if (!match.hasMatch())
            return std::nullopt;
        return checked(match.capturedView(3).toInt(), match.capturedView(1).toInt(),
                       match.capturedView(2).toInt());
    }
    return fromCell(trimmed);
}

// Without a year the text ends after the month's dot, as in "24.12.", which fromCell reads back as
// year 0.
QString BirthdayText::cellText(const Date& date)
{
    const QString dayMonth = twoDigits(date.day) + u'.' + twoDigits(date.month) + u'.';
    if (date.year == 0)
        return dayMonth;
    return dayMonth + QString::number(date.year).rightJustified(4, u'0');
}

// For 24 December without a year, 4.0 gets "--1224" and the older versions "1604-12-24" with the
// parameter; fromProperty reads both back as year 0.
VCardProperty BirthdayText::toProperty(const Date& date, VCardVersion version)
{
    VCardProperty bday;
    bday.name = u"BDAY"_s;
    const QString dayMonth = twoDigits(date.month) + u'-' + twoDigits(date.day);
    if (date.year != 0) {
        bday.value = QString::number(date.year).rightJustified(4, u'0') + u'-' + dayMonth;
    } else if (version == VCardVersion::V40) {
        bday.value = u"--"_s + twoDigits(date.month) + twoDigits(date.day);
    } else {
        // A leap year, so that 29 February stays a date.
        bday.value = QString::number(AppleNoYear) + u'-' + dayMonth;
        bday.params.append({u"X-APPLE-OMIT-YEAR"_s, {QString::number(AppleNoYear)}});
    }
    bday.components = {bday.value};
    return bday;
}
