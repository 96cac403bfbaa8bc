/*
 * Checks how a search text hides grid rows: a row without a hit gets height 0, a row with one gets
 * the default height back, and the header keeps its 30. init() builds a small grid before each
 * test, and the tests then compare the row heights after each search. Most searches use a
 * temporary SearchFilter, which starts without a past. The two narrowing tests keep one filter
 * over many searches, because a result carried over from the last search may be reused only while
 * the grid is unchanged.
 */
#include "AddressGrid.h"
#include "GridFixture.h"
#include "SearchFilter.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

class TestSearchFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void hidesRowsWithoutTheText_data();
    void hidesRowsWithoutTheText();
    void numberColumnCounts();
    void clearingShowsEverythingInOneUpdate();
    void typingNarrowsOnlyWhileNothingChanged();
    void everyOffsetIsFound();
    void narrowingAgreesWithAFreshSearch();

private:
    std::unique_ptr<AddressGrid> m_grid;
};

void TestSearchFilter::init()
{
    // Cells missing at the end of a row are expected to be empty. The rows differ in where a hit
    // can lie: at the start of a cell, inside a word, behind a line break or in the last column.
    m_grid = GridFixture::make({
        {"", "Name", "Telefon", "Adresse", "Geburtstag", "info"},
        {"1", "Anna", "030 111"},
        {"2", "HANNAH", "", "Weg 1\r\nBerlin"},
        {"3", "Ärger", "", "", "", "ÄNNA"},
        {"4", "ab", "cd"},
        {"5", "Zoe", "", "", "", "anna"},
    });
    // 35 differs from the header's 30 and from the 24 that everyOffsetIsFound() expects on
    // untouched grids, so a row shown again must take its height from this setting.
    m_grid->setDefaultRowHeight(35);
}

// Qt Test calls this first and then runs the test once per row, each time after a new init().
void TestSearchFilter::hidesRowsWithoutTheText_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<int>>("heights"); // rows 0..5
    // Row 2 matches inside HANNAH and row 5 in its last column. Row 3 stays hidden because the Ä
    // of ÄNNA is not an A.
    QTest::newRow("ASCII letters ignore case") << "anna" << QList<int>{30, 35, 35, 0, 0, 35};
    // Row 3 holds only the capital Ä, so folding case beyond ASCII would show it here.
    QTest::newRow("umlauts must match exactly")
        << QString::fromUtf8("ä") << QList<int>{30, 0, 0, 0, 0, 0};
    QTest::newRow("umlaut in its own case")
        << QString::fromUtf8("Ä") << QList<int>{30, 0, 0, 35, 0, 0};
    QTest::newRow("line breaks are part of the text")
        << "1\r\nber" << QList<int>{30, 0, 35, 0, 0, 0};
    // Row 4 holds "ab" and "cd" side by side; searching the joined text "abcd" without regard to
    // cell borders would wrongly show it.
    QTest::newRow("a hit may not span two cells") << "bc" << QList<int>{30, 0, 0, 0, 0, 0};
    QTest::newRow("whole cells match") << "abcd" << QList<int>{30, 0, 0, 0, 0, 0};
    QTest::newRow("nothing matches") << "xyz" << QList<int>{30, 0, 0, 0, 0, 0};
}

void TestSearchFilter::hidesRowsWithoutTheText()
{
    QFETCH(QString, search);
    QFETCH(QList<int>, heights);
    SearchFilter().FilterStringGrid(*m_grid, search);
    QList<int> actual;
    for (int r = 0; r < m_grid->RowCount(); ++r)
        actual << m_grid->RowHeights(r);
    QCOMPARE(actual, heights);
}

void TestSearchFilter::numberColumnCounts()
{
    // The count includes the header, so the data rows are 1 to 20. Renumbering has to follow, as
    // the added rows are found only by their numbers: 10 to 19 contain a 1, 20 does not.
    m_grid->setRowCount(21);
    m_grid->renumber();
    SearchFilter().FilterStringGrid(*m_grid, u"1");
    QList<int> shown;
    for (int r = 1; r < m_grid->RowCount(); ++r)
        if (m_grid->RowHeights(r) > 0)
            shown << r;
    // Row 2 holds "Weg 1" in its address.
    QCOMPARE(shown, (QList<int>{1, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

void TestSearchFilter::clearingShowsEverythingInOneUpdate()
{
    SearchFilter().FilterStringGrid(*m_grid, u"zoe");
    // Attached after the first search, so it counts only the signals of the clearing.
    QSignalSpy heights(m_grid.get(), &AddressGrid::rowHeightsChanged);
    SearchFilter().FilterStringGrid(*m_grid, u"");
    // Rows 1 to 4 all come back from height 0, yet listeners may hear of it just once.
    QCOMPARE(heights.count(), 1);
    for (int r = 1; r < m_grid->RowCount(); ++r)
        QCOMPARE(m_grid->RowHeights(r), 35);
    QCOMPARE(m_grid->RowHeights(0), 30);
    QVERIFY(!m_grid->isUpdating());
}

namespace {

QList<int> heights(const AddressGrid& grid)
{
    QList<int> result;
    for (int r = 0; r < grid.RowCount(); ++r)
        result << grid.RowHeights(r);
    return result;
}

} // namespace

void TestSearchFilter::typingNarrowsOnlyWhileNothingChanged()
{
    SearchFilter filter;
    filter.FilterStringGrid(*m_grid, u"zo");
    QCOMPARE(heights(*m_grid), (QList<int>{30, 0, 0, 0, 0, 35}));

    // An edit between two keystrokes can make a hidden row match.
    m_grid->setCells(2, 1, u"Zorro");
    // "zor" extends "zo", so a filter looking only at the rows still visible would test row 5
    // alone and miss the edited row 1.
    filter.FilterStringGrid(*m_grid, u"zor");
    QCOMPARE(heights(*m_grid), (QList<int>{30, 35, 0, 0, 0, 0}));

    // Deleting a character widens the search again.
    filter.FilterStringGrid(*m_grid, u"zo");
    QCOMPARE(heights(*m_grid), (QList<int>{30, 35, 0, 0, 0, 35}));

    // Rows added and sorted count as changes too.
    m_grid->setRowCount(7);
    m_grid->setCells(1, 6, u"Zoran");
    filter.FilterStringGrid(*m_grid, u"zora");
    QCOMPARE(heights(*m_grid), (QList<int>{30, 0, 0, 0, 0, 0, 35}));
}

// The scan looks at eight characters at a time; a hit must be found at any
// place, also across the end of a block and close to a cell border.
void TestSearchFilter::everyOffsetIsFound()
{
    // Lengths 1 and 2 have no room for the three letters and run no inner pass; 40 covers five
    // full blocks.
    for (int length = 1; length <= 40; ++length) {
        for (int at = 0; at + 3 <= length; ++at) {
            QString text(length, u'x');
            text.replace(at, 3, QStringLiteral("aBc"));
            // The hit is followed by another cell in row 1 and preceded by the near miss "abd" in
            // row 2.
            auto grid = GridFixture::make({{"", "Name"}, {"1", text, "b"}, {"2", "abd", text}});
            SearchFilter().FilterStringGrid(*grid, u"ABC");
            QCOMPARE(heights(*grid), (QList<int>{30, 24, 24}));
            // Cut at the hit: the two halves lie in neighbouring cells.
            auto split =
                GridFixture::make({{"", "Name"}, {"1", text.left(at + 1), text.mid(at + 1)}});
            // The left half ends in "a" and the right one starts with "Bc", so the letters adjoin
            // only across the border.
            SearchFilter().FilterStringGrid(*split, u"abc");
            QCOMPARE(split->RowHeights(1), 0);
        }
    }
}

void TestSearchFilter::narrowingAgreesWithAFreshSearch()
{
    // The fixed seed repeats the same cells and keystrokes in every run, so a failure can be
    // reproduced.
    QRandomGenerator random(99);
    const QString letters = QStringLiteral("abAB\r\n|äÄ1");
    GridFixture::Rows rows{{"", "Name"}};
    for (int r = 1; r < 200; ++r) {
        QStringList row{QString::number(r)};
        for (int c = 1; c < 6; ++c) {
            QString cell;
            const int size = int(random.bounded(30));
            for (int i = 0; i < size; ++i)
                cell += letters.at(int(random.bounded(letters.size())));
            row << cell;
        }
        rows << row;
    }
    auto typed = GridFixture::make(rows);
    auto fresh = GridFixture::make(rows);
    SearchFilter typing;
    QString text;
    for (int key = 0; key < 400; ++key) {
        // Chopping and clearing widen the search, while adding a letter at either end narrows it.
        // After a prepend the new text contains the old one but need not start with it.
        if (!text.isEmpty() && random.bounded(4) == 0)
            text.chop(1);
        else if (text.size() < 5 && random.bounded(3) == 0)
            text.prepend(letters.at(int(random.bounded(letters.size()))));
        else if (text.size() < 5)
            text += letters.at(int(random.bounded(letters.size())));
        else
            text.clear();
        // Both grids get the same edit, so differing heights can come only from what the typing
        // filter remembers. Rows 1 to 199 are eligible, never the header.
        if (random.bounded(10) == 0) {
            const int r = 1 + int(random.bounded(199));
            const QString cell = letters.left(int(random.bounded(8)));
            typed->setCells(1, r, cell);
            fresh->setCells(1, r, cell);
        }
        typing.FilterStringGrid(*typed, text);
        SearchFilter().FilterStringGrid(*fresh, text);
        QCOMPARE(heights(*typed), heights(*fresh));
    }
}

QTEST_GUILESS_MAIN(TestSearchFilter)
#include "tst_searchfilter.moc"
