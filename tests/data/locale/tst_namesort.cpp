#include "AddressGrid.h"
#include "ChildProcess.h"
#include "CollationRanks.h"
#include "GridFixture.h"
#include "MemorySweep.h"
#include "NameSort.h"

#include <QCollator>
#include <QTest>

#include <numeric>
#include <random>

using GridFixture::Rows;

class TestNameSort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsDataRowsByName_data();
    void sortsDataRowsByName();
    void rowsMoveWholeAndHeightsStay();
    void ranksCompareAsTheCollator_data();
    void ranksCompareAsTheCollator();
    void sameOrderAsCollatorCompare_data();
    void sameOrderAsCollatorCompare();
    void runningOutOfMemoryKeepsTheOrderWhole();
};

namespace {

// Names that collide in some locale but not in another: case, umlauts and
// their spellings, marks written apart, ligatures, dotted and dotless i,
// symbols, digits, and the keys nameless rows get.
const QStringList TrickyNames = {"anna",        "Anna",       "ANNA",     "Ärger",
                                 "ärger",       "Aerger",     "Arger",    "Müller",
                                 "Mueller",     "Muller",     "MÜLLER",   "Weiß",
                                 "Weiss",       "WEISS",      "Straße",   "Strasse",
                                 "O'Neil",      "ONeil",      "O Neil",   "O-Neil",
                                 "Hans-Jürgen", "Hansjürgen", "Zoë",      "Zoe",
                                 "Zoe\u0308",   "é",          "e\u0301",  "E",
                                 "Øster",       "Oster",      "Ångström", "Angstrom",
                                 "Ölçer",       "Iğdır",      "ıl",       "İl",
                                 "il",          "IL",         "Ĳssel",    "ijssel",
                                 "Œuvre",       "oeuvre",     "Æbel",     "aebel",
                                 "ǅ",           "DŽ",         "~",        "~1",
                                 "~10",         "~2",         "#1",       "!",
                                 "(a)",         "1abc",       "10",       "9",
                                 "½",           "ａｂｃ",     "abc",      "Σίσυφος",
                                 "σίσυφος",     "Жуков",      "жуков",    "日本",
                                 "😀",           "a😀",         "\u0001",   "\u0001\u0002",
                                 "a\u0001b",    "ab",         " a",       "a "};

// Names with many repeats, case variants and empty ones, from a fixed seed.
QStringList randomNames(int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto below = [&random](int n) { return int(random() % std::uint32_t(n)); };
    const QStringList separators = {" ", "-", "'", "", ", "};
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const int kind = below(100);
        QString name;
        if (kind >= 8)
            name = TrickyNames[below(int(TrickyNames.size()))];
        if (kind >= 75)
            name += separators[below(int(separators.size()))] +
                    TrickyNames[below(int(TrickyNames.size()))];
        const int casing = below(10);
        names << (casing == 0 ? name.toUpper() : casing == 1 ? name.toLower() : name);
    }
    return names;
}

QCollator caseInsensitive(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The plain way: the scheme with every comparison asked of QCollator. Gives
// the number column (rows numbered from 1) in the order it produces.
QStringList referenceNumbers(const QStringList& names, const QLocale& locale)
{
    QStringList keys;
    for (qsizetype i = 0; i < names.size(); ++i)
        keys << (names[i].isEmpty() ? QStringLiteral("~%1").arg(i + 1) : names[i]);
    const QCollator collator = caseInsensitive(locale);
    std::vector<int> order(static_cast<size_t>(names.size()));
    std::iota(order.begin(), order.end(), 0);
    NameSort::sortItems(order, [&](int a, int b) { return collator.compare(keys[a], keys[b]); });
    QStringList numbers;
    for (const int i : order)
        numbers << QString::number(i + 1);
    return numbers;
}

} // namespace

void TestNameSort::sortsDataRowsByName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("numbers"); // the number column afterwards, rows 1..n

    QTest::newRow("letters ignore case")
        << QStringList{"Zoe", "adam", "Bert"} << QStringList{"2", "3", "1"};
    QTest::newRow("one row stays") << QStringList{"Zoe"} << QStringList{"1"};
    QTest::newRow("two equal keys keep their order")
        << QStringList{"Anna", "anna"} << QStringList{"1", "2"};
    // The partition exchanges the first and last entry around the middle
    // one, so these two equal names trade places: not a stable sort.
    QTest::newRow("equal keys follow the partition")
        << QStringList{"Bert", "bert", "Anna"} << QStringList{"3", "2", "1"};
    QTest::newRow("umlauts sort with their letter")
        << QStringList{"Zander", "Ärger", "Bauer", "Adler"} << QStringList{"4", "2", "3", "1"};

    // Rows without a name sort first, by the text of their old number.
    QStringList names;
    for (int i = 1; i <= 11; ++i)
        names << (i == 1 || i == 2 || i == 10 ? QString()
                                              : QStringLiteral("N%1").arg(QChar(u'a' + i)));
    QTest::newRow("empty names first as ~1, ~10, ~2")
        << names << QStringList{"1", "10", "2", "3", "4", "5", "6", "7", "8", "9", "11"};
}

void TestNameSort::sortsDataRowsByName()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, numbers);
    Rows rows{{"", "Name"}};
    for (int i = 0; i < names.size(); ++i)
        rows << QStringList{QString::number(i + 1), names[i]};
    auto grid = GridFixture::make(rows);
    NameSort::SortStringGridByName(*grid, QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(GridFixture::column(*grid, 0).mid(1), numbers);
    QCOMPARE(grid->Cells(1, 0), QStringLiteral("Name"));
    // The reference the fast sort is checked against below agrees too.
    QCOMPARE(referenceNumbers(names, QLocale(QLocale::German, QLocale::Germany)), numbers);
}

void TestNameSort::rowsMoveWholeAndHeightsStay()
{
    auto grid = GridFixture::make({{"", "Name", "Telefon"},
                                   {"1", "Zoe", "111", "a\r\nb"},
                                   {"2", "Adam", "222", "", "", "notes"}});
    grid->setDefaultRowHeight(35);
    grid->setRowHeights(2, 0);
    NameSort::SortStringGridByName(*grid); // the tests' system locale is German
    QCOMPARE(GridFixture::rows(*grid), (Rows{{"", "Name", "Telefon", "", "", ""},
                                             {"2", "Adam", "222", "", "", "notes"},
                                             {"1", "Zoe", "111", "a\r\nb", "", ""}}));
    QCOMPARE(grid->RowHeights(1), 35);
    QCOMPARE(grid->RowHeights(2), 0);
}

void TestNameSort::ranksCompareAsTheCollator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("Swedish: ä after z") << QLocale(QLocale::Swedish, QLocale::Sweden);
    QTest::newRow("Turkish: dotless i") << QLocale(QLocale::Turkish, QLocale::Turkey);
    QTest::newRow("C: no ICU") << QLocale::c();
}

void TestNameSort::ranksCompareAsTheCollator()
{
    QFETCH(QLocale, locale);
    QStringList texts = TrickyNames + randomNames(150, 7);
    // The empty text comes before texts the collator ignores entirely. Long
    // texts, and a ligature that stands for a whole phrase, need more room
    // for their keys than most.
    texts << QString() << QString(5000, u'x') + "a" << QString(5000, u'x') + "B"
          << QString(100, QChar(0xFDFA)) << QString(100, QChar(0xFDFA)) + "a";
    QString ideographs;
    for (int i = 0; i < 300; ++i)
        ideographs += QChar(0x4E00 + 37 * i);
    texts << ideographs << ideographs + "a";
    std::vector<QStringView> views(texts.begin(), texts.end());

    const std::vector<std::uint32_t> ranks = CollationRanks::of(views, locale);
    QCOMPARE(ranks.size(), views.size());
    const QCollator collator = caseInsensitive(locale);
    for (qsizetype a = 0; a < texts.size(); ++a) {
        for (qsizetype b = 0; b < texts.size(); ++b) {
            const int expected = collator.compare(texts[a], texts[b]);
            const int got =
                int(ranks[size_t(a)] > ranks[size_t(b)]) - int(ranks[size_t(a)] < ranks[size_t(b)]);
            if ((expected > 0) - (expected < 0) != got)
                QFAIL(qPrintable(QStringLiteral("\"%1\" against \"%2\": collator %3, ranks %4")
                                     .arg(texts[a].left(20), texts[b].left(20))
                                     .arg(expected)
                                     .arg(got)));
        }
    }
}

void TestNameSort::sameOrderAsCollatorCompare_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("seed");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << 4000 << 1;
    QTest::newRow("German, other names") << QLocale(QLocale::German, QLocale::Germany) << 3000 << 2;
    QTest::newRow("Swedish") << QLocale(QLocale::Swedish, QLocale::Sweden) << 3000 << 3;
    QTest::newRow("Turkish") << QLocale(QLocale::Turkish, QLocale::Turkey) << 3000 << 4;
    QTest::newRow("C") << QLocale::c() << 3000 << 5;
    QTest::newRow("three rows") << QLocale(QLocale::German, QLocale::Germany) << 3 << 6;
}

// On many repeats, case variants and nameless rows, the rows must come out
// in exactly the order of the plain way.
void TestNameSort::sameOrderAsCollatorCompare()
{
    QFETCH(QLocale, locale);
    QFETCH(int, count);
    QFETCH(int, seed);
    const QStringList names = randomNames(count, std::uint32_t(seed));
    Rows rows{{"", "Name"}};
    for (int i = 0; i < count; ++i)
        rows << QStringList{QString::number(i + 1), names[i]};
    auto grid = GridFixture::make(rows);
    NameSort::SortStringGridByName(*grid, locale);
    QCOMPARE(GridFixture::column(*grid, 0).mid(1), referenceNumbers(names, locale));
}

// Whatever memory the process may have, the rows come out sorted or in
// their old order, never mixed, and views told that the order changes are
// always told that the change is over.
void TestNameSort::runningOutOfMemoryKeepsTheOrderWhole()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer reserves more address space than any limit the test could set");
#endif
    const QStringList names = randomNames(50000, 5);
    Rows rows{{"", "Name"}};
    for (int i = 0; i < names.size(); ++i)
        rows << QStringList{QString::number(i + 1), names[i]};
    const QLocale german(QLocale::German, QLocale::Germany);
    auto sorted = GridFixture::make(rows);
    NameSort::SortStringGridByName(*sorted, german);
    const QStringList before = GridFixture::column(*GridFixture::make(rows), 0);
    const QStringList after = GridFixture::column(*sorted, 0);

    enum Outcome
    {
        Sorted,
        Unchanged,
        Mixed,
        ChangeNotEnded,
        NoLimit
    };
    // Steps fine enough to meet the room where the order is worked out but
    // the rows cannot be moved.
    QList<int> outcomes;
    for (long long room = 64 << 10; room <= 64 << 20; room = room * 5 / 4) {
        auto grid = GridFixture::make(rows);
        outcomes += inChild([&] {
            int begun = 0;
            int ended = 0;
            QObject::connect(grid.get(), &AddressGrid::layoutAboutToBeChanged, [&] { ++begun; });
            QObject::connect(grid.get(), &AddressGrid::layoutChanged, [&] { ++ended; });
            if (!leaveRoom(room))
                return int(NoLimit);
            try {
                NameSort::SortStringGridByName(*grid, german);
            } catch (const std::bad_alloc&) {
            }
            if (begun != ended)
                return int(ChangeNotEnded);
            const auto holds = [&](const QStringList& numbers) {
                for (int r = 0; r < grid->RowCount(); ++r)
                    if (grid->cellView(0, r) != numbers[r])
                        return false;
                return true;
            };
            return int(holds(after) ? Sorted : holds(before) ? Unchanged : Mixed);
        });
    }
    QByteArray trail;
    QVERIFY2(sweepEndsWell(outcomes, Unchanged, Sorted, &trail), trail.constData());
}

QTEST_GUILESS_MAIN(TestNameSort)
#include "tst_namesort.moc"
