/*
 * Checks how DateReader turns typed text into a date, for readers built from a locale, from a
 * pattern with a separator, and from the system settings. The data functions fill tables of texts
 * and expected dates, and Qt Test runs the matching test function once per row. Each reading goes
 * through COMPARE_READ into mismatch(), which asks read() and readParts() for the same text and
 * hands back a message or an empty string. The current year is passed in, so results do not depend
 * on the day the tests run.
 */
#include "DateReader.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What went wrong reading `text`, or nothing. An invalid `expected` stands
// for "no date".
QString mismatch(const DateReader& reader, const QString& text, int currentYear,
                 const QDate& expected)
{
    const std::optional<QDate> got = reader.read(text, currentYear);
    // Both sides are compared as text, which gives a missing date a value of its own. An optional
    // holding an invalid QDate would give an empty text here; that differs from "no date" and is
    // reported.
    const QString gotText = got ? got->toString(Qt::ISODate) : u"no date"_s;
    const QString expectedText = expected.isValid() ? expected.toString(Qt::ISODate) : u"no date"_s;
    if (gotText != expectedText)
        return u'"' + text + u"\" read as "_s + gotText + u", expected "_s + expectedText;

    // Reached only when read() gave the expected result, so a message about the parts means that
    // the two methods disagree.
    const std::optional<DateReader::Parts> parts = reader.readParts(text, currentYear);
    // Parts that form no real date, such as 31 February, make an invalid QDate and thus an empty
    // text, so they cannot pass for "no date".
    const QString partsText =
        parts ? QDate(parts->year, parts->month, parts->day).toString(Qt::ISODate) : u"no date"_s;
    if (partsText == expectedText)
        return {};
    return u"parts of \""_s + text + u"\" read as "_s + partsText;
}

} // namespace

// A macro, because QVERIFY2 returns from the function it stands in: inside a helper it would leave
// only the helper, and the test would go on. This way a failure also carries the line of the
// calling test. The reader argument is expanded once, so a temporary DateReader may be passed.
#define COMPARE_READ(reader, text, currentYear, expected)                                          \
    do {                                                                                           \
        const QString problem = mismatch(reader, text, currentYear, expected);                     \
        QVERIFY2(problem.isEmpty(), qPrintable(problem));                                          \
    } while (false)

// Qt Test finds the private slots through moc and pairs a test with its table by the name plus
// "_data", so both have to be renamed together.
class TestDateReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void german_data();
    void german();
    void otherPatterns_data();
    void otherPatterns();
    void localeSeparator_data();
    void localeSeparator();
    void systemReader();
};

void TestDateReader::german_data()
{
    // The order and types of the columns must match what the rows stream in, and QFETCH looks them
    // up by these names.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<QDate>("expected");

    const QDate xmas1980(1980, 12, 24);
    const QDate none;

    // Ways of writing one date.
    QTest::newRow("plain") << u"24.12.1980"_s << 2025 << xmas1980;
    QTest::newRow("blanks around") << u"   24.12.1980  "_s << 2025 << xmas1980;
    QTest::newRow("blanks after separators") << u"24. 12. 1980"_s << 2025 << xmas1980;
    QTest::newRow("blanks before separators") << u"24 .12 .1980"_s << 2025 << xmas1980;
    QTest::newRow("blanks instead of separators") << u"24 12 1980"_s << 2025 << xmas1980;
    // Without separators day and month take two digits each, and the rest is the year: 24, 12,
    // 1980.
    QTest::newRow("eight digits") << u"24121980"_s << 2025 << xmas1980;
    QTest::newRow("six digits") << u"241280"_s << 2025 << xmas1980;
    QTest::newRow("separator once") << u"24.121980"_s << 2025 << xmas1980;
    QTest::newRow("single digits") << u"1.2.1980"_s << 2025 << QDate(1980, 2, 1);
    QTest::newRow("leap day") << u"29.02.2000"_s << 2025 << QDate(2000, 2, 29);
    QTest::newRow("earliest") << u"1.1.0001"_s << 2025 << QDate(1, 1, 1);
    QTest::newRow("latest") << u"31.12.9999"_s << 2025 << QDate(9999, 12, 31);

    // Years of one or two digits fall within 50 years back, 49 ahead.
    QTest::newRow("80 in 2025") << u"24.12.80"_s << 2025 << xmas1980;
    // In 2025 the window runs from 1975 to 2074, so 74 becomes 2074 and 75 becomes 1975. In 2026
    // it runs from 1976 to 2075, which moves 75 to 2075 and leaves 74 alone.
    QTest::newRow("74 in 2025") << u"24.12.74"_s << 2025 << QDate(2074, 12, 24);
    QTest::newRow("74 in 2026") << u"24.12.74"_s << 2026 << QDate(2074, 12, 24);
    QTest::newRow("75 in 2025") << u"24.12.75"_s << 2025 << QDate(1975, 12, 24);
    QTest::newRow("75 in 2026") << u"24.12.75"_s << 2026 << QDate(2075, 12, 24);
    QTest::newRow("00") << u"24.12.00"_s << 2025 << QDate(2000, 12, 24);
    QTest::newRow("one digit") << u"24.12.5"_s << 2025 << QDate(2005, 12, 24);
    // The window for 2090 is 2040 to 2139: 40 is its first year and 39 its last, already in the
    // next century.
    QTest::newRow("window start") << u"24.12.40"_s << 2090 << QDate(2040, 12, 24);
    QTest::newRow("window wraps the century") << u"24.12.39"_s << 2090 << QDate(2139, 12, 24);
    // Three or four digits stand as written.
    QTest::newRow("window beyond 9999") << u"24.12.30"_s << 9990 << none;
    QTest::newRow("three digits") << u"24.12.123"_s << 2025 << QDate(123, 12, 24);
    QTest::newRow("four digits, leading zeros") << u"24.12.0080"_s << 2025 << QDate(80, 12, 24);

    // Without a year: the current one.
    QTest::newRow("no year, separator") << u"24.12."_s << 2025 << QDate(2025, 12, 24);
    QTest::newRow("no year") << u"24.12"_s << 2026 << QDate(2026, 12, 24);
    QTest::newRow("no year, blanks") << u" 24.12.  "_s << 2025 << QDate(2025, 12, 24);
    // Four digits are day and month, not a month with a short year or a year alone.
    QTest::newRow("four digits, no year") << u"2412"_s << 2025 << QDate(2025, 12, 24);

    // No date.
    QTest::newRow("empty") << QString() << 2025 << none;
    QTest::newRow("blanks only") << u"   "_s << 2025 << none;
    QTest::newRow("day only") << u"24"_s << 2025 << none;
    QTest::newRow("day and separator") << u"24."_s << 2025 << none;
    QTest::newRow("dashes") << u"24-12-1980"_s << 2025 << none;
    QTest::newRow("slashes") << u"24/12/1980"_s << 2025 << none;
    QTest::newRow("ISO") << u"1980-12-24"_s << 2025 << none;
    QTest::newRow("double separator") << u"24..12.1980"_s << 2025 << none;
    QTest::newRow("time of day") << u"24.12.1980 12:00"_s << 2025 << none;
    // The separator after the month may stand without a year, as in "24.12.", but none may follow
    // the year.
    QTest::newRow("trailing separator") << u"24.12.1980."_s << 2025 << none;
    QTest::newRow("trailing letters") << u"24.12.1980 geb."_s << 2025 << none;
    QTest::newRow("five-digit year") << u"24.12.19800"_s << 2025 << none;
    // Split as 12, 19, 80. The reader must not fall back to another split, such as 1.2.1980, to
    // rescue the text.
    QTest::newRow("six digits, month 19") << u"121980"_s << 2025 << none;
    QTest::newRow("31 February") << u"31.02.1980"_s << 2025 << none;
    // 1900 is divisible by 100 but not by 400, so it has no leap day, unlike 2000 above.
    QTest::newRow("29 February 1900") << u"29.02.1900"_s << 2025 << none;
    QTest::newRow("29 February, no leap year") << u"29.02.2025"_s << 2025 << none;
    QTest::newRow("month 13") << u"1.13.1980"_s << 2025 << none;
    QTest::newRow("day 0") << u"0.1.2000"_s << 2025 << none;
    // Four digits stand as written, so this is year 0, which QDate does not have; "00" in the rows
    // above means 2000.
    QTest::newRow("year 0") << u"01.01.0000"_s << 2025 << none;
    QTest::newRow("three-digit day") << u"024.12.1980"_s << 2025 << none;
    QTest::newRow("sign") << u"+1.2.1980"_s << 2025 << none;
    QTest::newRow("words") << u"Heiligabend"_s << 2025 << none;
    // Only U+0020 is a blank, only ASCII digits are digits.
    QTest::newRow("tab before") << u"\t24.12.1980"_s << 2025 << none;
    QTest::newRow("tab after") << u"24.12.1980\t"_s << 2025 << none;
    // The escape takes exactly four hex digits, so the text is U+00A0 followed by "24.12.1980".
    QTest::newRow("no-break space before") << u"\u00a024.12.1980"_s << 2025 << none;
    QTest::newRow("line break after") << u"24.12.1980\r\n"_s << 2025 << none;
    // The first two characters are a fullwidth 2 and 4. QChar::isDigit() accepts them, so a digit
    // test built on it would let this row through.
    QTest::newRow("fullwidth digits") << u"\uff12\uff14.12.1980"_s << 2025 << none;
}

// Every row has to hold for the reader made from the German locale and for the one given the
// pattern by hand, so the table also checks that both constructors lead to the same rules.
void TestDateReader::german()
{
    QFETCH(QString, text);
    QFETCH(int, currentYear);
    QFETCH(QDate, expected);

    const DateReader fromLocale(QLocale(QLocale::German, QLocale::Germany));
    COMPARE_READ(fromLocale, text, currentYear, expected);
    const DateReader fromPattern(u"dd.MM.yy", u'.');
    COMPARE_READ(fromPattern, text, currentYear, expected);
}

void TestDateReader::otherPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    // The cells are wrapped in QChar below because a bare u'/' is a char16_t, which does not match
    // the column's type.
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    const QDate none;

    // American order.
    QTest::newRow("M/d/yy") << u"M/d/yy"_s << QChar(u'/') << u"12/24/80"_s << QDate(1980, 12, 24);
    QTest::newRow("M/d/yy, no year")
        << u"M/d/yy"_s << QChar(u'/') << u"12/24"_s << QDate(2025, 12, 24);
    QTest::newRow("M/d/yy, digits")
        << u"M/d/yy"_s << QChar(u'/') << u"12241980"_s << QDate(1980, 12, 24);
    // 24 is taken as the month and fails; day and month are not swapped to make a date fit.
    QTest::newRow("M/d/yy, day first") << u"M/d/yy"_s << QChar(u'/') << u"24/12/80"_s << none;
    QTest::newRow("M/d/yy, dots") << u"M/d/yy"_s << QChar(u'/') << u"12.24.80"_s << none;

    // The separator is accepted in place of the pattern's own character.
    QTest::newRow("other separator")
        << u"dd.MM.yy"_s << QChar(u'-') << u"24-12.80"_s << QDate(1980, 12, 24);

    // Year first, four-digit year field.
    QTest::newRow("ISO") << u"yyyy-MM-dd"_s << QChar(u'-') << u"1980-12-24"_s
                         << QDate(1980, 12, 24);
    QTest::newRow("ISO, digits") << u"yyyy-MM-dd"_s << QChar(u'-') << u"19801224"_s
                                 << QDate(1980, 12, 24);
    QTest::newRow("ISO, short year")
        << u"yyyy-MM-dd"_s << QChar(u'-') << u"80-12-24"_s << QDate(1980, 12, 24);
    // The year may be left out where it comes last, but a missing day is not filled in.
    QTest::newRow("ISO, no day") << u"yyyy-MM-dd"_s << QChar(u'-') << u"1980-12"_s << none;
    // The first field is the year, so 24 is read as one, and 1980 is then too long for a day.
    QTest::newRow("ISO, day first") << u"yyyy-MM-dd"_s << QChar(u'-') << u"24-12-1980"_s << none;

    // A four-digit year field still reads a two-digit year in the window.
    QTest::newRow("d.M.yyyy") << u"d.M.yyyy"_s << QChar(u'.') << u"24.12.1980"_s
                              << QDate(1980, 12, 24);
    QTest::newRow("d.M.yyyy, short year")
        << u"d.M.yyyy"_s << QChar(u'.') << u"24.12.80"_s << QDate(1980, 12, 24);
    QTest::newRow("d.M.yyyy, digits")
        << u"d.M.yyyy"_s << QChar(u'.') << u"24121980"_s << QDate(1980, 12, 24);

    // A short year directly followed by a field stops after two digits.
    QTest::newRow("yyyyMMdd") << u"yyyyMMdd"_s << QChar(u'/') << u"19801224"_s
                              << QDate(1980, 12, 24);
    // Taking four digits for the year would read 8012 and leave only 24 for month and day.
    QTest::newRow("yyMMdd") << u"yyMMdd"_s << QChar(u'/') << u"801224"_s << QDate(1980, 12, 24);
    QTest::newRow("yyMMdd, blanks")
        << u"yyMMdd"_s << QChar(u'/') << u"80 12 24"_s << QDate(1980, 12, 24);

    // Closing separators may be left out; other literal characters of the
    // pattern are accepted where the pattern has them.
    QTest::newRow("Hungarian") << u"yyyy. MM. dd."_s << QChar(u'.') << u"1980. 12. 24."_s
                               << QDate(1980, 12, 24);
    QTest::newRow("Hungarian, no closing dot")
        << u"yyyy. MM. dd."_s << QChar(u'.') << u"1980. 12. 24"_s << QDate(1980, 12, 24);
    QTest::newRow("Bulgarian") << u"d.MM.yy 'г'."_s << QChar(u'.') << u"24.12.80 г."_s
                               << QDate(1980, 12, 24);
    QTest::newRow("Bulgarian, no suffix")
        << u"d.MM.yy 'г'."_s << QChar(u'.') << u"24.12.80"_s << QDate(1980, 12, 24);
    // The closing literal may be missing, but a different character in its place is refused.
    QTest::newRow("Bulgarian, other suffix")
        << u"d.MM.yy 'г'."_s << QChar(u'.') << u"24.12.80 x"_s << none;
    QTest::newRow("literal letters")
        << u"yyyy年M月d日"_s << QChar(u'年') << u"1980年12月24日"_s << QDate(1980, 12, 24);

    // Month names are read as numbers, weekday names are left out.
    QTest::newRow("month name") << u"d MMM yyyy"_s << QChar(u'/') << u"24 12 1980"_s
                                << QDate(1980, 12, 24);
    QTest::newRow("month name spelt") << u"d MMM yyyy"_s << QChar(u'/') << u"24 Dez 1980"_s << none;
    // The text starts right at the day: the comma and blank after the weekday name are not
    // required either.
    QTest::newRow("weekday name") << u"ddd, dd.MM.yyyy"_s << QChar(u'.') << u"24.12.1980"_s
                                  << QDate(1980, 12, 24);

    // Patterns that cannot name a whole date read nothing.
    QTest::newRow("no day") << u"MM/yy"_s << QChar(u'/') << u"12/80"_s << none;
    QTest::newRow("day twice") << u"dd.MM.dd"_s << QChar(u'.') << u"24.12.24"_s << none;
    QTest::newRow("empty pattern") << QString() << QChar(u'/') << u"24.12.1980"_s << none;
}

// The year is fixed at 2025 for this table, so "12/24" becomes 2025-12-24 and 80 becomes 1980.
void TestDateReader::otherPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(QDate, expected);

    COMPARE_READ(DateReader(pattern, separator), text, 2025, expected);
}

// The expected separators rest on the date formats in Qt's locale data. If a row fails after a
// change of Qt, compare the locale's short format first.
void TestDateReader::localeSeparator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("de_DE") << QLocale(u"de_DE"_s) << QChar(u'.') << u"24.12.80"_s
                           << QDate(1980, 12, 24);
    QTest::newRow("en_US") << QLocale(u"en_US"_s) << QChar(u'/') << u"12/24/80"_s
                           << QDate(1980, 12, 24);
    QTest::newRow("nl_NL") << QLocale(u"nl_NL"_s) << QChar(u'-') << u"24-12-1980"_s
                           << QDate(1980, 12, 24);
    // "yyyy. MM. dd.": blanks do not count.
    QTest::newRow("hu_HU") << QLocale(u"hu_HU"_s) << QChar(u'.') << u"1980.12.24."_s
                           << QDate(1980, 12, 24);
    // "d\u200f/M\u200f/yyyy": two characters between the fields, the first
    // one (a right-to-left mark) counts.
    QTest::newRow("ar_EG") << QLocale(u"ar_EG"_s) << QChar(u'\u200f') << u"24/12/1980"_s
                           << QDate(1980, 12, 24);
    // "d MMM yyyy": nothing between the fields.
    QTest::newRow("C") << QLocale::c() << QChar(u'/') << u"24 12 1980"_s << QDate(1980, 12, 24);
}

// The separator is checked before the text. For ar_EG they differ on purpose: separator() gives
// the right-to-left mark, while the text has only the slash, which must be accepted as well.
void TestDateReader::localeSeparator()
{
    QFETCH(QLocale, locale);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(QDate, expected);

    const DateReader reader(locale);
    QCOMPARE(reader.separator(), separator);
    COMPARE_READ(reader, text, 2025, expected);
}

// The first check guards the surroundings: under other system settings the test stops there and
// shows the format it found, instead of failing later with a puzzling date.
void TestDateReader::systemReader()
{
    // The suites run with German settings.
    QVERIFY2(QLocale::system().dateFormat(QLocale::ShortFormat) == u"dd.MM.yy",
             qPrintable(QLocale::system().dateFormat(QLocale::ShortFormat)));

    const DateReader& reader = DateReader::system();
    QCOMPARE(reader.separator(), QChar(u'.'));
    COMPARE_READ(reader, u"24.12.80"_s, 2025, QDate(1980, 12, 24));
    COMPARE_READ(reader, u"24121980"_s, 2025, QDate(1980, 12, 24));
    // Month first with slashes is the American way of writing; the reader for German settings must
    // refuse it rather than guess.
    COMPARE_READ(reader, u"12/24/80"_s, 2025, QDate());
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included last because it
// needs the complete class, which is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestDateReader)
#include "tst_datereader.moc"
