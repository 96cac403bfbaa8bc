#include "AddressGrid.h"
#include "GridFixture.h"

#include <QTest>

#include <numeric>

// The number a row carries for a room above the table stays with the
// row's text, whatever the table's editing operations do with the rows.
class TestRowTags : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tagFollowsItsRow_data();
    void tagFollowsItsRow();
    void untaggedTableKeepsNoTags();
};

namespace {

// Rows named "A" to "F"; row r is tagged with the letter's place (A = 1).
std::unique_ptr<AddressGrid> lettered()
{
    GridFixture::Rows rows{{"", "Name"}};
    for (char c = 'A'; c <= 'F'; ++c)
        rows.append({QString::number(rows.size()), QString(QChar(c)), "030"});
    auto grid = GridFixture::make(rows);
    for (int r = 1; r < grid->RowCount(); ++r)
        grid->setRowTag(r, std::uint32_t(grid->Cells(1, r).at(0).unicode() - u'A' + 1));
    return grid;
}

void empty(AddressGrid& grid, int row)
{
    for (int c = 1; c < grid.ColCount(); ++c)
        grid.setCells(c, row, QString());
}

// One step of a script: "reverse", "rotate", "add", "empty N", "clean",
// "rows N", "gaps" (an empty row put back after each of the first two rows).
void apply(AddressGrid& grid, const QString& step)
{
    const QStringList words = step.split(u' ');
    if (words[0] == "reverse" || words[0] == "rotate") {
        std::vector<int> order(size_t(grid.RowCount() - 1));
        std::iota(order.begin(), order.end(), 0);
        if (words[0] == "reverse")
            std::reverse(order.begin(), order.end());
        else
            std::rotate(order.begin(), order.begin() + 2, order.end());
        grid.permuteDataRows(order);
    } else if (words[0] == "add") {
        grid.addRow();
    } else if (words[0] == "empty") {
        empty(grid, words[1].toInt());
    } else if (words[0] == "clean") {
        grid.DeleteAllEmptyRows();
    } else if (words[0] == "rows") {
        grid.setRowCount(words[1].toInt());
    } else if (words[0] == "gaps") {
        grid.insertEmptyRows(1, {{1, 1}, {1, 1}});
    } else if (words[0] == "fill") {
        grid.setCells(1, words[1].toInt(), words[2]);
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

} // namespace

void TestRowTags::tagFollowsItsRow_data()
{
    QTest::addColumn<QStringList>("steps");
    // The names left, in row order, and the tags they carry: a letter keeps
    // its place in the alphabet, anything else (a new row, a row filled
    // after the clean-up) carries none.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("tags");

    QTest::newRow("sorted backwards")
        << QStringList{"reverse"} << QStringList{"F", "E", "D", "C", "B", "A"}
        << QList<int>{6, 5, 4, 3, 2, 1};
    QTest::newRow("rows added, then sorted")
        << QStringList{"add", "fill 7 neu", "rotate"}
        << QStringList{"C", "D", "E", "F", "neu", "A", "B"} << QList<int>{3, 4, 5, 6, 0, 1, 2};
    QTest::newRow("rows emptied and dropped, then sorted")
        << QStringList{"empty 2", "empty 5", "clean", "reverse"} << QStringList{"F", "D", "C", "A"}
        << QList<int>{6, 4, 3, 1};
    QTest::newRow("an emptied row keeps its tag until it is dropped")
        << QStringList{"empty 3", "fill 3 C2"} << QStringList{"A", "B", "C2", "D", "E", "F"}
        << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("last rows cut off, then added again")
        << QStringList{"rows 3", "rows 5", "fill 3 x", "fill 4 y"}
        << QStringList{"A", "B", "x", "y"} << QList<int>{1, 2, 0, 0};
    QTest::newRow("empty rows put back between rows")
        << QStringList{"gaps", "fill 2 leer1", "fill 4 leer2", "reverse"}
        << QStringList{"F", "E", "D", "C", "leer2", "B", "leer1", "A"}
        << QList<int>{6, 5, 4, 3, 0, 2, 0, 1};
}

void TestRowTags::tagFollowsItsRow()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, tags);

    const auto grid = lettered();
    for (const QString& step : steps)
        apply(*grid, step);
    QStringList namesNow;
    QList<int> tagsNow;
    for (int r = 1; r < grid->RowCount(); ++r) {
        namesNow << grid->Cells(1, r);
        tagsNow << int(grid->rowTag(r));
    }
    QCOMPARE(namesNow, names);
    QCOMPARE(tagsNow, tags);
    // Past the last row nothing is tagged.
    QCOMPARE(grid->rowTag(grid->RowCount()), 0u);
}

void TestRowTags::untaggedTableKeepsNoTags()
{
    auto grid = GridFixture::make({{"", "Name"}, {"1", "A"}, {"2", ""}, {"3", "C"}});
    for (const char* step : {"reverse", "add", "gaps", "clean", "rows 2"})
        apply(*grid, step);
    QVERIFY(!grid->anyRowTagged());
    // Setting "no tag" on an untagged table stays free as well.
    grid->setRowTag(1, 0);
    QVERIFY(!grid->anyRowTagged());
    grid->setRowTag(1, 9);
    QVERIFY(grid->anyRowTagged());
    grid->dropDataRows();
    QVERIFY(!grid->anyRowTagged());
}

QTEST_GUILESS_MAIN(TestRowTags)
#include "tst_rowtags.moc"
