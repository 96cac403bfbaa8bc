#include "AddressGrid.h"
#include "GridFixture.h"
#include "SearchFilter.h"
#include "SearchIndex.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <limits>
#include <numeric>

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
    void agreesWithThePlainFilter();
    void typingAheadFromKnownPlaces_data();
    void typingAheadFromKnownPlaces();

private:
    std::unique_ptr<AddressGrid> m_grid;
};

void TestSearchFilter::init()
{
    m_grid = GridFixture::make({
        {"", "Name", "Telefon", "Adresse", "Geburtstag", "info"},
        {"1", "Anna", "030 111"},
        {"2", "HANNAH", "", "Weg 1\r\nBerlin"},
        {"3", "Ärger", "", "", "", "ÄNNA"},
        {"4", "ab", "cd"},
        {"5", "Zoe", "", "", "", "anna"},
    });
    m_grid->setDefaultRowHeight(35);
}

void TestSearchFilter::hidesRowsWithoutTheText_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<int>>("heights"); // rows 0..5
    QTest::newRow("ASCII letters ignore case") << "anna" << QList<int>{30, 35, 35, 0, 0, 35};
    QTest::newRow("umlauts must match exactly")
        << QString::fromUtf8("ä") << QList<int>{30, 0, 0, 0, 0, 0};
    QTest::newRow("umlaut in its own case")
        << QString::fromUtf8("Ä") << QList<int>{30, 0, 0, 35, 0, 0};
    QTest::newRow("line breaks are part of the text")
        << "1\r\nber" << QList<int>{30, 0, 35, 0, 0, 0};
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
    QSignalSpy heights(m_grid.get(), &AddressGrid::rowHeightsChanged);
    SearchFilter().FilterStringGrid(*m_grid, u"");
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
    for (int length = 1; length <= 40; ++length) {
        for (int at = 0; at + 3 <= length; ++at) {
            QString text(length, u'x');
            text.replace(at, 3, QStringLiteral("aBc"));
            auto grid = GridFixture::make({{"", "Name"}, {"1", text, "b"}, {"2", "abd", text}});
            SearchFilter().FilterStringGrid(*grid, u"ABC");
            QCOMPARE(heights(*grid), (QList<int>{30, 24, 24}));
            // Cut at the hit: the two halves lie in neighbouring cells.
            auto split =
                GridFixture::make({{"", "Name"}, {"1", text.left(at + 1), text.mid(at + 1)}});
            SearchFilter().FilterStringGrid(*split, u"abc");
            QCOMPARE(split->RowHeights(1), 0);
        }
    }
}

namespace {

// The filter as plainly as it can be said: a row is shown when one of its
// cells, in ASCII upper case, contains the text.
QList<int> plainHeights(const AddressGrid& grid, const QString& text)
{
    const QString needle = SearchFilter::asciiUpper(text);
    QList<int> result{30};
    for (int r = 1; r < grid.RowCount(); ++r) {
        bool match = needle.isEmpty();
        for (int c = 0; c < grid.ColCount() && !match; ++c)
            match = SearchFilter::asciiUpper(grid.cellView(c, r)).contains(needle);
        result << (match ? grid.DefaultRowHeight() : 0);
    }
    return result;
}

} // namespace

// Typing, Backspace, pasting and clearing, with the index built a little at
// a time, texts edited, rows added, sorted and renumbered in between: the
// kept results and the index never show other rows than the plain filter.
void TestSearchFilter::agreesWithThePlainFilter()
{
    QRandomGenerator random(99);
    const QString letters = QStringLiteral("abAB\r\n|äÄ1ß€");
    GridFixture::Rows rows{{"", "Name"}};
    for (int r = 1; r < 300; ++r) {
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
    auto grid = GridFixture::make(rows);
    grid->setDefaultRowHeight(35);
    SearchFilter typing;
    QString text;
    for (int key = 0; key < 3000; ++key) {
        const int what = int(random.bounded(20));
        if (what < 4 && !text.isEmpty())
            text.chop(1);
        else if (what < 5)
            text = letters.mid(int(random.bounded(letters.size())), 3); // pasted over all
        else if (what < 6)
            text.clear();
        else if (what < 7)
            text.prepend(letters.at(int(random.bounded(letters.size()))));
        else if (what < 8)
            text += letters.mid(int(random.bounded(letters.size())), 2); // pasted at the end
        else if (text.size() < 8)
            text += letters.at(int(random.bounded(letters.size())));
        else
            text.chop(4);

        const int change = int(random.bounded(40));
        if (change == 0) {
            const int r = 1 + int(random.bounded(grid->RowCount() - 1));
            grid->setCells(int(random.bounded(6)), r, letters.left(int(random.bounded(8))));
        } else if (change == 1) {
            grid->addRow();
            grid->setCells(1, grid->RowCount() - 1, text);
        } else if (change == 2) {
            std::vector<int> order(size_t(grid->RowCount() - 1));
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), random);
            grid->permuteDataRows(order);
        } else if (change == 3) {
            grid->renumber();
        } else if (change < 12) {
            SearchIndex::indexGrid(*grid, int(random.bounded(200)));
        }
        typing.FilterStringGrid(*grid, text);
        // Time between keystrokes for the places of the text: none, a
        // little (the deadline passed at once), or all that is needed.
        const int pause = int(random.bounded(3));
        if (pause == 1)
            typing.workAhead(*grid, 0);
        else if (pause == 2)
            while (typing.workAhead(*grid, std::numeric_limits<qint64>::max())) {
            }
        QCOMPARE(heights(*grid), plainHeights(*grid, text));
    }
    QVERIFY(SearchIndex::of(*grid).active());
}

// Rows where what follows the first place of a text decides, where a later
// place does, where the cell ends right after it, and where a character
// beyond Latin-1 follows; typed one key at a time with the places worked
// out in between, or not.
void TestSearchFilter::typingAheadFromKnownPlaces_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("pause");
    const QStringList street{"s", "st", "str", "stra", "straß", "straße", "straßen"};
    QTest::newRow("street, with pauses") << street << true;
    QTest::newRow("street, without") << street << false;
    QTest::newRow("past the known letters") << QStringList{"st", "stŁr", "stŁrz", "stŁrze"} << true;
    QTest::newRow("text grows by more than is known")
        << QStringList{"s", "st", "straßen", "ststr"} << true;
    QTest::newRow("letters typed in front") << QStringList{"r", "tr", "str", "stra"} << true;
}

void TestSearchFilter::typingAheadFromKnownPlaces()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, pause);
    auto grid = GridFixture::make({
        {"", "Name", "Telefon", "Adresse"},
        {"1", "Stefan", "", "Hauptstraße 3"},
        {"2", "Straße", "", ""},
        {"3", "st", "raße", ""},
        {"4", "Ostrau", "StŁrze", "straßen"},
        {"5", "ststr", "", "STSTSTRASSE"},
        {"6", "Stadt", "Stadt", "stadtstraße"},
        {"7", "ab", "", ""},
    });
    grid->setDefaultRowHeight(35);
    SearchIndex::indexGrid(*grid, grid->RowCount());
    SearchFilter typing;
    for (const QString& text : keys) {
        typing.FilterStringGrid(*grid, text);
        QCOMPARE(heights(*grid), plainHeights(*grid, text));
        if (pause)
            while (typing.workAhead(*grid, std::numeric_limits<qint64>::max())) {
            }
    }
}

QTEST_GUILESS_MAIN(TestSearchFilter)
#include "tst_searchfilter.moc"
