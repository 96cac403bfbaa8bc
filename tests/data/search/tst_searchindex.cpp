#include "AddressGrid.h"
#include "ChildProcess.h"
#include "GridFixture.h"
#include "MemorySweep.h"
#include "SearchFilter.h"
#include "SearchIndex.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <numeric>
#include <vector>

// The search index may only leave out rows that cannot hold the text, and
// where it calls itself exact it must be the answer, through every change
// the grid goes through.
class TestSearchIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void neverLosesARow();
    void exactTexts_data();
    void exactTexts();
    void followsEveryChange();
    void followsChangesInAnUpdate_data();
    void followsChangesInAnUpdate();
    void reorderingStartsOver();
    void runningOutOfMemoryNeverMisleadsTheSearch();
};

namespace {

// Letters in both cases, digits, umlauts, ß, line breaks, characters of
// shared bits and beyond Latin-1.
const QString Alphabet = QStringLiteral("abcAEnN 01ÄäöÜß\r\n.-éŁ€");

QString randomText(QRandomGenerator& random, int maxLength)
{
    QString text;
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i)
        text += Alphabet.at(int(random.bounded(Alphabet.size())));
    return text;
}

std::unique_ptr<AddressGrid> randomGrid(QRandomGenerator& random, int rows)
{
    GridFixture::Rows table{{"", "Name", "Telefon", "Adresse", "Geburtstag", "info"}};
    for (int r = 1; r < rows; ++r) {
        QStringList row{QString::number(r)};
        for (int c = 1; c < 6; ++c)
            row << randomText(random, 12);
        table << row;
    }
    return GridFixture::make(table);
}

bool plainHolds(const AddressGrid& grid, int row, const QString& upperNeedle)
{
    for (int c = 0; c < grid.ColCount(); ++c) {
        if (SearchFilter::asciiUpper(grid.cellView(c, row)).contains(upperNeedle))
            return true;
    }
    return false;
}

// Checks every indexed row against the plain comparison; returns how many
// of the texts came out exact.
int checkIndex(const AddressGrid& grid, QRandomGenerator& random, int texts)
{
    const SearchIndex& index = SearchIndex::of(grid);
    std::vector<std::uint64_t> words(size_t(grid.RowCount() / 64 + 1));
    int exact = 0;
    for (int t = 0; t < texts; ++t) {
        QString needle;
        if (random.bounded(2) == 0) {
            // A piece of a cell, so that most texts are found somewhere.
            const QString cell = grid.Cells(1 + int(random.bounded(grid.ColCount() - 1)),
                                            1 + int(random.bounded(grid.RowCount() - 1)));
            const int from = cell.isEmpty() ? 0 : int(random.bounded(cell.size()));
            needle = cell.mid(from, 1 + int(random.bounded(4)));
        }
        if (needle.isEmpty())
            needle = randomText(random, 3) + Alphabet.at(0);
        needle = SearchFilter::asciiUpper(needle);
        const SearchIndex::Needle bits = index.needle(needle);
        exact += bits.exact();
        index.candidates(bits, words.data());
        for (int r = 0; r < index.indexedRows(); ++r) {
            const bool candidate = (words[size_t(r / 64)] >> (r % 64)) & 1;
            const bool holds = plainHolds(grid, r, needle);
            if (holds && !candidate)
                qFatal("row %d holds \"%s\" but is no candidate", r, qPrintable(needle));
            if (bits.exact() && candidate && !holds)
                qFatal("row %d is an exact candidate for \"%s\" but does not hold it", r,
                       qPrintable(needle));
        }
        for (int r = index.indexedRows(); r < int(words.size()) * 64; ++r) {
            if ((words[size_t(r / 64)] >> (r % 64)) & 1)
                qFatal("row %d is not indexed but a candidate", r);
        }
    }
    return exact;
}

} // namespace

void TestSearchIndex::neverLosesARow()
{
    QRandomGenerator random(7);
    // Rows across several blocks of 64 and a partial last word.
    auto grid = randomGrid(random, 4100);
    QVERIFY(!SearchIndex::of(*grid).active());
    // Part of the rows first: whole words of 64 and single rows.
    QVERIFY(!SearchIndex::indexGrid(*grid, 1000));
    QCOMPARE(SearchIndex::of(*grid).indexedRows(), 1000);
    checkIndex(*grid, random, 40);
    QVERIFY(SearchIndex::indexGrid(*grid, grid->RowCount()));
    QCOMPARE(SearchIndex::of(*grid).indexedRows(), grid->RowCount());
    QVERIFY(checkIndex(*grid, random, 200) > 0);
}

void TestSearchIndex::exactTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exact");
    QTest::newRow("a letter") << "A" << true;
    QTest::newRow("a digit") << "7" << true;
    QTest::newRow("an umlaut") << "Ü" << true;
    QTest::newRow("a line break") << "\n" << true;
    QTest::newRow("a frequent pair") << "AN" << true;
    QTest::newRow("a pair with a shared character") << "AÉ" << false;
    QTest::newRow("a character of a shared bit") << "É" << false;
    QTest::newRow("beyond Latin-1") << "€" << false;
    QTest::newRow("three letters") << "ANN" << false;
}

void TestSearchIndex::exactTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, exact);
    auto grid = GridFixture::make({{"", "Name"}, {"1", "Anna Anna Anna"}, {"2", "Hannah"}});
    SearchIndex::indexGrid(*grid, grid->RowCount());
    QCOMPARE(SearchIndex::of(*grid).needle(text).exact(), exact);
}

void TestSearchIndex::followsEveryChange()
{
    QRandomGenerator random(11);
    auto grid = randomGrid(random, 300);
    SearchIndex::indexGrid(*grid, grid->RowCount());
    QSignalSpy incomplete(grid.get(), &AddressGrid::rowWatcherBehind);

    // Edits of single cells keep the index whole.
    for (int i = 0; i < 50; ++i)
        grid->setCells(int(random.bounded(6)), 1 + int(random.bounded(grid->RowCount() - 1)),
                       randomText(random, 15));
    QCOMPARE(SearchIndex::of(*grid).indexedRows(), grid->RowCount());
    checkIndex(*grid, random, 60);

    // An added row is empty and indexed at once, and so is its text.
    grid->addRow();
    grid->setCells(2, grid->RowCount() - 1, QStringLiteral("Zürich"));
    QCOMPARE(SearchIndex::of(*grid).indexedRows(), grid->RowCount());
    checkIndex(*grid, random, 60);

    // Dropping rows and adding them back: the new ones are empty.
    grid->setRowCount(200);
    grid->setRowCount(230);
    QCOMPARE(SearchIndex::of(*grid).indexedRows(), grid->RowCount());
    checkIndex(*grid, random, 60);
    QCOMPARE(incomplete.count(), 0);

    // Many rows at once are left to be indexed later.
    grid->setRowCount(500);
    QCOMPARE(incomplete.count(), 1);
    QCOMPARE(SearchIndex::of(*grid).indexedRows(), 230);
    QVERIFY(SearchIndex::indexGrid(*grid, grid->RowCount()));
    checkIndex(*grid, random, 60);

    // Dropping the empty rows moves the others up.
    grid->DeleteAllEmptyRows();
    QVERIFY(SearchIndex::indexGrid(*grid, grid->RowCount()));
    checkIndex(*grid, random, 60);
}

// Rows changed inside an update are signed again at its end, those of one
// word together: the rows beside them in the word keep their signatures.
// Many rows wait for the idle indexing instead, the first changed row on
// counting as not indexed until it has signed them.
void TestSearchIndex::followsChangesInAnUpdate_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("dropTo");
    QTest::addColumn<bool>("leftForIdleTime");
    QList<int> word, every, scattered, last;
    for (int r = 64; r < 128; ++r)
        word << r;
    for (int r = 1; r < 4200; ++r)
        every << r;
    // Across the index's blocks of 4096 rows, a few rows in a word.
    for (int r = 3; r < 4200; r += 37)
        scattered << r;
    for (int r = 4160; r < 4200; r += 3)
        last << r;
    QTest::newRow("one row") << QList<int>{5} << 0 << false;
    QTest::newRow("a whole word") << word << 0 << false;
    QTest::newRow("scattered over blocks") << scattered << 0 << false;
    QTest::newRow("in the last, partial word") << last << 0 << false;
    QTest::newRow("changed, then dropped") << last << 4170 << false;
    QTest::newRow("every row") << every << 0 << true;
    QTest::newRow("every row, then dropped") << every << 4170 << true;
}

void TestSearchIndex::followsChangesInAnUpdate()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, dropTo);
    QFETCH(bool, leftForIdleTime);
    QRandomGenerator random(17);
    auto grid = randomGrid(random, 4200);
    SearchIndex::indexGrid(*grid, grid->RowCount());
    QSignalSpy incomplete(grid.get(), &AddressGrid::rowWatcherBehind);
    {
        const AddressGrid::Update update(*grid);
        for (const int row : rows)
            grid->setCells(1 + int(random.bounded(5)), row, randomText(random, 15));
        // Inside the update the changed rows count as not indexed: a search
        // there reads them.
        QCOMPARE(SearchIndex::of(*grid).indexedRows(), rows.first());
        checkIndex(*grid, random, 20);
        if (dropTo > 0)
            grid->setRowCount(dropTo);
    }
    QCOMPARE(incomplete.count(), leftForIdleTime ? 1 : 0);
    if (leftForIdleTime) {
        QCOMPARE(SearchIndex::of(*grid).indexedRows(), rows.first());
        checkIndex(*grid, random, 20);
        // A step of idle time signs some of them, the first ones first.
        QVERIFY(!SearchIndex::indexGrid(*grid, 256));
        const int indexed = SearchIndex::of(*grid).indexedRows();
        QVERIFY2(indexed >= rows.first() + 256 && indexed < grid->RowCount(),
                 qPrintable(QString::number(indexed)));
        checkIndex(*grid, random, 20);
        while (!SearchIndex::indexGrid(*grid, 256)) {
        }
    }
    QCOMPARE(SearchIndex::of(*grid).indexedRows(), grid->RowCount());
    checkIndex(*grid, random, 120);
}

void TestSearchIndex::reorderingStartsOver()
{
    QRandomGenerator random(13);
    auto grid = randomGrid(random, 400);
    SearchIndex::indexGrid(*grid, grid->RowCount());
    QSignalSpy incomplete(grid.get(), &AddressGrid::rowWatcherBehind);

    std::vector<int> order(size_t(grid->RowCount() - 1));
    std::iota(order.begin(), order.end(), 0);
    std::reverse(order.begin(), order.end());
    grid->permuteDataRows(order);
    QCOMPARE(SearchIndex::of(*grid).indexedRows(), 1);
    QCOMPARE(incomplete.count(), 1);
    QVERIFY(SearchIndex::indexGrid(*grid, grid->RowCount()));
    checkIndex(*grid, random, 60);

    // After a sort nearly every number changes at the next renumbering.
    grid->renumber();
    QCOMPARE(incomplete.count(), 2);
    QVERIFY(SearchIndex::of(*grid).indexedRows() < grid->RowCount());
    QVERIFY(SearchIndex::indexGrid(*grid, grid->RowCount()));
    checkIndex(*grid, random, 60);

    // A changed number of columns starts over too.
    grid->setColCount(4);
    QCOMPARE(SearchIndex::of(*grid).indexedRows(), 0);
    QVERIFY(SearchIndex::indexGrid(*grid, grid->RowCount()));
    checkIndex(*grid, random, 60);
}

// Building the index and working ahead between keystrokes happen while the
// program is idle, where an error would end it. Without the memory for them
// the rows the index lacks are read instead, and the search shows exactly
// the rows holding the text, whatever memory the process may have; only the
// keystroke's own search may report that memory ran out.
void TestSearchIndex::runningOutOfMemoryNeverMisleadsTheSearch()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer reserves more address space than any limit the test could set");
#endif
    QRandomGenerator random(11);
    auto grid = randomGrid(random, 60000);
    const QStringList needles{"A", "B0", "Ä", "1", "NE", "ß."};
    std::vector<std::vector<bool>> expected;
    for (const QString& needle : needles) {
        std::vector<bool> holds(size_t(grid->RowCount()));
        for (int r = 1; r < grid->RowCount(); ++r)
            holds[size_t(r)] = plainHolds(*grid, r, SearchFilter::asciiUpper(needle));
        expected.push_back(holds);
    }

    enum Outcome
    {
        RightWithoutWholeIndex,
        RightWithWholeIndex,
        IdleWorkThrew,
        WrongRows,
        NoLimit
    };
    QList<int> outcomes;
    for (long long room = 64 << 10; room <= 32 << 20; room *= 2) {
        outcomes += inChild([&] {
            if (!leaveRoom(room))
                return int(NoLimit);
            SearchFilter filter;
            for (size_t n = 0; n < size_t(needles.size()); ++n) {
                try {
                    while (!SearchIndex::indexGrid(*grid, 4096)) {
                    }
                    filter.workAhead(*grid, std::numeric_limits<qint64>::max());
                } catch (...) {
                    return int(IdleWorkThrew);
                }
                try {
                    filter.FilterStringGrid(*grid, needles[qsizetype(n)]);
                } catch (const std::bad_alloc&) {
                    continue;
                }
                for (int r = 1; r < grid->RowCount(); ++r) {
                    if ((grid->RowHeights(r) > 0) != expected[n][size_t(r)])
                        return int(WrongRows);
                }
                try {
                    filter.workAhead(*grid, std::numeric_limits<qint64>::max());
                } catch (...) {
                    return int(IdleWorkThrew);
                }
            }
            return int(SearchIndex::of(*grid).indexedRows() < grid->RowCount()
                           ? RightWithoutWholeIndex
                           : RightWithWholeIndex);
        });
    }
    QByteArray trail;
    QVERIFY2(sweepEndsWell(outcomes, RightWithoutWholeIndex, RightWithWholeIndex, &trail),
             trail.constData());
}

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_searchindex.moc"
