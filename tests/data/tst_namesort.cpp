/*
 * Checks that sorting a grid by its name column reorders the data rows and leaves header row 0 in
 * place. Each table case supplies names in their starting order; the test numbers those rows from
 * 1, sorts, and reads the number column back as the resulting permutation. A separate case
 * compares whole rows and checks that heights belong to positions, not to the records moving
 * through them.
 */
#include "AddressGrid.h"
#include "GridFixture.h"
#include "NameSort.h"

#include <QTest>

using GridFixture::Rows;

class TestNameSort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsDataRowsByName_data();
    void sortsDataRowsByName();
    void rowsMoveWholeAndHeightsStay();
};

void TestNameSort::sortsDataRowsByName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("numbers"); // the number column afterwards, rows 1..n

    // Zoe, adam, Bert start as 1, 2, 3 and end as adam, Bert, Zoe, hence 2, 3, 1; comparing raw
    // character codes would put adam last.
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
    // The named rows run from Nd for row 3 to Nl for row 11, already ascending, so only the empty
    // names can disturb the order.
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
    // mid(1) drops the header's empty number cell, leaving data rows only.
    QCOMPARE(GridFixture::column(*grid, 0).mid(1), numbers);
    QCOMPARE(grid->Cells(1, 0), QStringLiteral("Name"));
}

void TestNameSort::rowsMoveWholeAndHeightsStay()
{
    // Rows of unequal length show that cells beyond the named columns travel too; the expected
    // rows are padded to six columns.
    auto grid = GridFixture::make({{"", "Name", "Telefon"},
                                   {"1", "Zoe", "111", "a\r\nb"},
                                   {"2", "Adam", "222", "", "", "notes"}});
    grid->setDefaultRowHeight(35);
    grid->setRowHeights(2, 0);
    NameSort::SortStringGridByName(*grid); // the tests' system locale is German
    QCOMPARE(GridFixture::rows(*grid), (Rows{{"", "Name", "Telefon", "", "", ""},
                                             {"2", "Adam", "222", "", "", "notes"},
                                             {"1", "Zoe", "111", "a\r\nb", "", ""}}));
    // Adam moved up from row 2, but the zero height stays at row 2, where Zoe now is.
    QCOMPARE(grid->RowHeights(1), 35);
    QCOMPARE(grid->RowHeights(2), 0);
}

QTEST_GUILESS_MAIN(TestNameSort)
#include "tst_namesort.moc"
