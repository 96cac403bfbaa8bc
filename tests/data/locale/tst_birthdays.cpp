/*
 * Checks how ages are counted, which grid rows appear as birthdays on a given day, and how the
 * clock can be pinned for a test. An age is the number of whole spans of 365.25 days between two
 * moments, so it can be one lower than the calendar age on the birthday itself. The list tests
 * share one grid of entries and pass in the day, the date reader and a reference year, which keeps
 * them independent of the real date.
 */
#include "AddressGrid.h"
#include "Birthdays.h"
#include "Clock.h"
#include "DateReader.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Name and birthday text of each data row, in grid order.
struct Entry
{
    QString name;
    // Holds the cell's raw text, which need not be a date.
    QString birthday;
};

const Entry entries[] = {
    {u"Anna"_s, u"1.1.1980"_s},        {u"Bert"_s, u"29.02.1980"_s},
    {QString(), u"24.12.2000"_s},      {u"Carl"_s, QString()},
    {u"Dora"_s, u"Heiligabend"_s},     {u"Emil"_s, u"24.12.1990"_s},
    {u"Fritz"_s, u"28.02.1981"_s},     {u"Gerd"_s, u"01.03.1980"_s},
    {u"Hanna"_s, u"24.12.74"_s}, // hidden below; 2074 in the window of 2025
    {u"Ida"_s, u"24.12.1980 12:00"_s}, {u"Jan"_s, u"  24.12.77  "_s},
    {u"Kurt"_s, u"24.12."_s},
};
// Hanna is the ninth entry, and row 0 is the header, so her grid row is 9. Inserting an entry
// before her requires changing this number.
constexpr int HiddenRow = 9;

void fill(AddressGrid& grid)
{
    // One row more than there are entries, for the header that the loop skips by starting at 1.
    grid.setRowCount(int(std::size(entries)) + 1);
    int row = 1;
    for (const Entry& entry : entries) {
        grid.setCells(0, row, QString::number(row));
        grid.setCells(Birthdays::NameCol, row, entry.name);
        grid.setCells(2, row, u"0123 456789"_s);
        grid.setCells(Birthdays::BirthdayCol, row, entry.birthday);
        ++row;
    }
    // A height of 0 hides the row, yet the Christmas rows still expect Hanna.
    grid.setRowHeights(HiddenRow, 0);
}

} // namespace

class TestBirthdays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void age_data();
    void age();
    void lines_data();
    void lines();
    void linesFollowReader();
    void linesForToday();
};

void TestBirthdays::age_data()
{
    QTest::addColumn<QDateTime>("a");
    QTest::addColumn<QDateTime>("b");
    QTest::addColumn<qint64>("years");

    // 45 years from 1980 hold eleven 29 Februaries: 16436 days, a quarter day
    // short of 45 * 365.25.
    QTest::newRow("1980, birthday midnight") << at(1980, 12, 11) << at(2025, 12, 11) << qint64(44);
    QTest::newRow("1980, birthday 05:59:59.999")
        << at(1980, 12, 11) << at(2025, 12, 11, 5, 59, 59, 999) << qint64(44);
    // Six hours are the quarter day that was missing at midnight.
    QTest::newRow("1980, birthday 06:00") << at(1980, 12, 11) << at(2025, 12, 11, 6) << qint64(45);
    // 48 years from 1977 hold twelve: exactly 48 * 365.25 days.
    QTest::newRow("1977, day before")
        << at(1977, 12, 11) << at(2025, 12, 10, 23, 59, 59, 999) << qint64(47);
    QTest::newRow("1977, birthday midnight") << at(1977, 12, 11) << at(2025, 12, 11) << qint64(48);

    QTest::newRow("same moment") << at(2025, 6, 1, 12) << at(2025, 6, 1, 12) << qint64(0);
    // 2000 is a leap year, so 31 December is already 365 days after 1 January, and 06:00 completes
    // the 365.25.
    QTest::newRow("one millisecond short of a year")
        << at(2000, 1, 1) << at(2000, 12, 31, 5, 59, 59, 999) << qint64(0);
    QTest::newRow("one year") << at(2000, 1, 1) << at(2000, 12, 31, 6) << qint64(1);
    // The later date-time has the earlier time of day.
    QTest::newRow("across midnight, a millisecond short")
        << at(2000, 1, 1, 18, 0, 0, 1) << at(2001, 1, 1) << qint64(0);
    QTest::newRow("across midnight") << at(2000, 1, 1, 18) << at(2001, 1, 1) << qint64(1);

    // The count runs on the local wall clock: from winter time to summer
    // time it is 365.25 days although an hour less has passed.
    QTest::newRow("wall clock over a time change")
        << at(2025, 3, 29, 22) << at(2026, 3, 30, 4) << qint64(1);

    // These are 3652059 days less a millisecond. 9999 spans would need 3652134.75, because the
    // calendar leaves out most century leap days.
    QTest::newRow("whole calendar")
        << at(1, 1, 1) << at(9999, 12, 31, 23, 59, 59, 999) << qint64(9998);
    // An invalid date gives 0, in either order of the arguments.
    QTest::newRow("invalid") << QDateTime() << at(2025, 1, 1) << qint64(0);
}

void TestBirthdays::age()
{
    QFETCH(QDateTime, a);
    QFETCH(QDateTime, b);
    QFETCH(qint64, years);

    QCOMPARE(Birthdays::ageInYears(a.date(), a.time(), b.date(), b.time()), years);
    // Swapping the two moments must not change the result, so the age is never negative. Lists
    // with birthdays in the future depend on this.
    QCOMPARE(Birthdays::ageInYears(b.date(), b.time(), a.date(), a.time()), years);
}

void TestBirthdays::lines_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QStringList>("expected");

    // From 1 January 1980 to 2025 there are twelve leap days, so 16437 days, just over 45 * 365.25
    // = 16436.25.
    QTest::newRow("Anna") << QDate(2025, 1, 1) << QStringList{u"Anna * 45 Jahre."_s};
    // Several people in grid order: an empty name, hidden rows, a two-digit
    // year in the future and a missing year are all counted; "Dora" and "Ida"
    // hold no date.
    QTest::newRow("Christmas") << QDate(2025, 12, 24)
                               << QStringList{u" * 24 Jahre."_s, u"Emil * 35 Jahre."_s,
                                              u"Hanna * 48 Jahre."_s, u"Jan * 48 Jahre."_s,
                                              u"Kurt * 0 Jahre."_s};
    // 44 years with eleven leap days are 16071 days, exactly 44 * 365.25.
    QTest::newRow("29 February") << QDate(2024, 2, 29) << QStringList{u"Bert * 44 Jahre."_s};
    // Bert, born on 29 February, is not moved to another day in a common year: he is absent here
    // and on 1 March.
    QTest::newRow("28 February") << QDate(2025, 2, 28) << QStringList{u"Fritz * 44 Jahre."_s};
    // Gerd turns 45 by the calendar, but 16436 days fall a quarter day short, so 44 is expected.
    QTest::newRow("1 March") << QDate(2025, 3, 1) << QStringList{u"Gerd * 44 Jahre."_s};
    QTest::newRow("nobody") << QDate(2025, 7, 15) << QStringList();
    // Kurt's missing year is filled with the reference year 2025 and not with the year of the day,
    // hence 35. Hanna's 2074 lies 84 years ahead and counts as a positive age.
    QTest::newRow("same day and month in another year")
        << QDate(1990, 12, 24)
        << QStringList{u" * 10 Jahre."_s, u"Emil * 0 Jahre."_s, u"Hanna * 84 Jahre."_s,
                       u"Jan * 12 Jahre."_s, u"Kurt * 35 Jahre."_s};
}

void TestBirthdays::lines()
{
    QFETCH(QDate, day);
    QFETCH(QStringList, expected);

    AddressGrid grid;
    fill(grid);
    const DateReader reader(QLocale(QLocale::German, QLocale::Germany));
    // The fixed German locale keeps the result independent of the machine's settings. 2025 is the
    // reference year for two-digit and missing years.
    QCOMPARE(Birthdays::lines(grid, day, reader, 2025), expected);
}

// The same day is written in two formats, and each reader must find only the row in its own. Text
// that doesn't fit the reader's format is passed over.
void TestBirthdays::linesFollowReader()
{
    AddressGrid grid;
    grid.setRowCount(3);
    grid.setCells(Birthdays::NameCol, 1, u"Anna"_s);
    grid.setCells(Birthdays::BirthdayCol, 1, u"12/24/80"_s);
    grid.setCells(Birthdays::NameCol, 2, u"Bert"_s);
    grid.setCells(Birthdays::BirthdayCol, 2, u"24.12.80"_s);

    const QDate christmas(2025, 12, 24);
    QCOMPARE(Birthdays::lines(grid, christmas, DateReader(u"M/d/yy", u'/'), 2025),
             QStringList{u"Anna * 44 Jahre."_s});
    QCOMPARE(Birthdays::lines(grid, christmas, DateReader(u"dd.MM.yy", u'.'), 2025),
             QStringList{u"Bert * 44 Jahre."_s});
}

void TestBirthdays::linesForToday()
{
    AddressGrid grid;
    fill(grid);

    {
        const Clock::Fixed newYear(at(2025, 1, 1, 15, 30, 12, 345));
        QCOMPARE(Clock::now(), at(2025, 1, 1, 15, 30, 12, 345));
        QCOMPARE(Clock::today(), QDate(2025, 1, 1));
        {
            // The inner object pins the clock only until its block ends. After that the outer time
            // has to apply again, not the real one.
            const Clock::Fixed christmas(at(2025, 12, 24, 8));
            QCOMPARE(Clock::today(), QDate(2025, 12, 24));
        }
        QCOMPARE(Clock::today(), QDate(2025, 1, 1));

        const QDate today = Clock::today();
        // Anna's 1.1. reads the same whether day or month comes first, which matters because this
        // reader follows the system.
        QCOMPARE(Birthdays::lines(grid, today, DateReader::system(), today.year()),
                 QStringList{u"Anna * 45 Jahre."_s});
    }

    // Back on the real clock.
    const QDateTime real = QDateTime::currentDateTime();
    // Allows a minute between the two readings, enough for a slow machine.
    QVERIFY(qAbs(Clock::now().msecsTo(real)) < 60000);
    // Not an equality, since midnight may pass after the first reading.
    QVERIFY(Clock::today() >= real.date());
}

QTEST_GUILESS_MAIN(TestBirthdays)
#include "tst_birthdays.moc"
