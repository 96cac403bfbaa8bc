/*
 * Puts AddressGrid through changes of size, heights, numbering and text, then compares what it
 * holds and announces with tables written out here. Row 0 serves as the header and column 0 holds
 * the row numbers, so most edits start at row 1. Most tests build a grid, change it and read it
 * back by cell or through GridFixture; signal spies count the announcements. Two tests use random
 * edits with fixed seeds, so a failure can be repeated. The last test fills memory in a child
 * process. Each test makes its own grid, so their order does not matter.
 */
#include "AddressGrid.h"
#include "ChildProcess.h"
#include "GridFixture.h"
#include "GridJournal.h"
#include "MemorySweep.h"
#include "UserError.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <numeric>

using GridFixture::Rows;

class TestAddressGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowCountKeepsAtLeastOneRowAndDropsTexts();
    void fixedAreaStaysSmallerThanTheGrid();
    void fixedAreaRefusals_data();
    void fixedAreaRefusals();
    void heightsBelongToPositions();
    void sampleHasTheFirstRunTexts();
    void addRowAppendsNumbersAndSelects();
    void addRowNumbersEveryRowAfterAnyChange();
    void setRowAnnouncesOnlyRealMoves();
    void deleteAllEmptyRows_data();
    void deleteAllEmptyRows();
    void deletingEveryDataRowLeavesTheHeaderAlone();
    void editsKeepEveryOtherCell();
    void modelShowsFixedCellsAsHeaders();
    void updatesAnnounceOnce();
    void rowTextReplacesLeadingCells_data();
    void rowTextReplacesLeadingCells();
    void rowTextFromTheGridItself();
    void appendedRowsAnnounceThemselves();
    void runningOutOfMemoryAddsARowWholeOrNot();
};

namespace {

// Cells side by side and where each ends, as a reader hands them over.
struct PreparedRow
{
    // Each end counts from the start of the joined text: "3" and "Cleo" become "3Cleo" with the
    // ends 1 and 5.
    explicit PreparedRow(const QStringList& cells)
    {
        for (const QString& cell : cells) {
            text += cell;
            ends.push_back(text.size());
        }
    }
    QString text;
    std::vector<qsizetype> ends;
};

} // namespace

void TestAddressGrid::rowCountKeepsAtLeastOneRowAndDropsTexts()
{
    auto grid = GridFixture::make({{"", "Name"}, {"1", "Anna"}, {"2", "Bert"}});
    // Zero is raised to one row, so the header and its text survive even this.
    grid->setRowCount(0);
    QCOMPARE(grid->RowCount(), 1);
    QCOMPARE(grid->Cells(1, 0), QStringLiteral("Name"));

    // Rows added where rows were before start empty.
    grid->setRowCount(3);
    QCOMPARE(grid->Cells(1, 1), QString());
    QCOMPARE(grid->Cells(1, 2), QString());
    // The fixture's rows named only two columns, yet the grid has its six; short rows leave the
    // remaining cells empty.
    QCOMPARE(grid->ColCount(), 6);
}

void TestAddressGrid::fixedAreaStaysSmallerThanTheGrid()
{
    auto grid = GridFixture::make({{"", "Name"}, {"1", "Anna"}});
    QCOMPARE(grid->FixedRows(), 1);
    // With a single row, one fixed row would be as many as the grid has, so the fixed area drops
    // to 0 instead of the call being refused.
    grid->setRowCount(1);
    QCOMPARE(grid->FixedRows(), 0);
    grid->setRowCount(3);
    grid->setFixedRows(1);
    QCOMPARE(grid->FixedRows(), 1);
    QCOMPARE(grid->Row(), 1);

    // The same rule holds for columns: a single column cannot be fixed.
    grid->setColCount(1);
    QCOMPARE(grid->FixedCols(), 0);
}

void TestAddressGrid::fixedAreaRefusals_data()
{
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QString>("message");
    QTest::newRow("rows") << true
                          << "Die Anzahl fester Zeilen muss kleiner sein als die Zeilenanzahl";
    QTest::newRow("columns") << false
                             << "Die Anzahl fester Spalten muss kleiner sein als die Spaltenanzahl";
}

void TestAddressGrid::fixedAreaRefusals()
{
    QFETCH(bool, rows);
    QFETCH(QString, message);
    AddressGrid grid;
    // Kept to show that a refused call leaves the fixed area as it was.
    const int before = rows ? grid.FixedRows() : grid.FixedCols();
    try {
        if (rows)
            grid.setFixedRows(grid.RowCount());
        else
            grid.setFixedCols(grid.ColCount());
        QFAIL("the grid accepted a fixed area as large as itself");
    } catch (const UserError& error) {
        // The message is compared word for word, so a change to its wording has to be made in the
        // data above too.
        QCOMPARE(error.text(), message);
    }
    QCOMPARE(rows ? grid.FixedRows() : grid.FixedCols(), before);
}

void TestAddressGrid::heightsBelongToPositions()
{
    AddressGrid grid;
    grid.setRowCount(3);
    // A new default also reaches the rows already there, not just those added later.
    grid.setDefaultRowHeight(35);
    QCOMPARE(grid.rowHeights(), (std::vector<int>{35, 35, 35}));
    grid.setRowHeights(0, AddressGrid::HeaderRowHeight);
    grid.setRowHeights(2, 0);
    // Growing from 3 to 5 keeps the heights 30, 35 and 0 at their positions, hidden row included,
    // and gives the two new rows the default of 35.
    grid.setRowCount(5);
    QCOMPARE(grid.rowHeights(), (std::vector<int>{30, 35, 0, 35, 35}));
}

void TestAddressGrid::sampleHasTheFirstRunTexts()
{
    AddressGrid grid;
    grid.fillSample();
    // Lines inside a cell are joined with a carriage return and a line feed, and an empty string
    // in a list stands for a blank line. The whole table is compared, so an extra row fails as
    // well.
    const Rows expected = {
        {"", "Name", "Telefon", "Adresse", "Geburtstag", "info"},
        {"1", "Vorname Nachname...", "030 1234567",
         QStringList{"Bischöflich-Geistlicher-Rat-Odric-Velmont-Straße", "84130 Dingolfing", "",
                     "Die längste Adresse Deutschlands! :-)"}
             .join("\r\n"),
         "11.12.1977",
         QStringList{"Doppelklick", "{", "   mehr info...", "}", "", "\"Wichtig\"",
                     "   // Hat noch mein USB Stick!", "", "", "Alte Tel: 0177 123 45 678 910", "",
                     "   mehr..."}
             .join("\r\n")}};
    QCOMPARE(GridFixture::rows(grid), expected);
}

void TestAddressGrid::addRowAppendsNumbersAndSelects()
{
    // The numbers 7 and 9 are out of sequence on purpose: adding a row must renumber the old rows
    // to 1 and 2, not just give the new one a number.
    auto grid = GridFixture::make({{"", "Name"}, {"7", "Anna"}, {"9", "Bert"}});
    grid->setDefaultRowHeight(35);
    grid->setRowHeights(1, 0); // a search hides Anna
    int rowWhenAnnounced = -1;
    int announced = -1;
    // The handler notes the current row while the signal is being sent, which a spy reading only
    // the argument could not show.
    connect(grid.get(), &AddressGrid::rowChanging, this, [&](int row) {
        announced = row;
        rowWhenAnnounced = grid->Row();
    });
    grid->addRow();
    QCOMPARE(GridFixture::column(*grid, 0), (QStringList{"", "1", "2", "3"}));
    QCOMPARE(grid->Row(), 3);
    QCOMPARE(announced, 3);
    QCOMPARE(rowWhenAnnounced, 1); // the handler runs before the move
    // The new row takes the default height, so it is visible even while a search hides others.
    QCOMPARE(grid->RowHeights(3), 35);
    QCOMPARE(grid->Cells(1, 3), QString());
}

// Renumbering looks only at rows that may have lost their number since
// the last time; whatever happened in between, every row has it after.
void TestAddressGrid::addRowNumbersEveryRowAfterAnyChange()
{
    QRandomGenerator random(5);
    auto grid = GridFixture::make({{"", "Name"}, {"1", "Anna"}, {"2", "Bert"}, {"3", "Cleo"}});
    grid->addRow();
    for (int step = 0; step < 300; ++step) {
        // At least two rows exist here in every round, because each round ends by adding one. That
        // keeps the bound rows - 1 above zero for the random picks below.
        const int rows = grid->RowCount();
        switch (random.bounded(7)) {
        case 0: // an edited number
            grid->setCells(0, 1 + int(random.bounded(rows - 1)), QString::number(step));
            break;
        case 1: { // a sort
            // The order covers the data rows alone and counts them from 0, so it has one entry
            // fewer than the grid has rows.
            std::vector<int> order(size_t(rows - 1));
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), random);
            grid->permuteDataRows(order);
            break;
        }
        case 2: { // a whole row replaced
            // The 99 overwrites the number along with the name, so a replaced row must be numbered
            // again.
            const QStringView cells[] = {u"99", u"Zoe"};
            grid->setRowCells(1 + int(random.bounded(rows - 1)), cells, 2);
            break;
        }
        case 3: // empty rows dropped, the others move up
            grid->setCells(1, 1 + int(random.bounded(rows - 1)), QString());
            grid->DeleteAllEmptyRows();
            break;
        case 4:
            // Drops none, one or two rows at the end, but leaves at least one data row.
            grid->setRowCount(std::max(2, rows - int(random.bounded(3))));
            break;
        default:
            // Two of the seven draws end here. They give rows a name, so that dropping the empty
            // rows does not keep clearing away all that were added.
            grid->setCells(1, 1 + int(random.bounded(rows - 1)), QStringLiteral("Name"));
            break;
        }
        grid->addRow();
        for (int r = 1; r < grid->RowCount(); ++r)
            QCOMPARE(grid->Cells(0, r), QString::number(r));
    }
}

void TestAddressGrid::setRowAnnouncesOnlyRealMoves()
{
    AddressGrid grid;
    grid.setRowCount(4);
    QSignalSpy changing(&grid, &AddressGrid::rowChanging);
    // A new grid already stands on row 1, so this call moves nothing and must stay silent.
    grid.setRow(1); // already current
    QCOMPARE(changing.count(), 0);
    grid.setRow(3);
    QCOMPARE(changing.count(), 1);
    // With four rows and one of them fixed, 1 to 3 are valid. Both the first row past the end and
    // the fixed header row are refused.
    QVERIFY_THROWS_EXCEPTION(UserError, grid.setRow(4));
    QVERIFY_THROWS_EXCEPTION(UserError, grid.setRow(0));
}

void TestAddressGrid::deleteAllEmptyRows_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Rows>("expected");
    const QStringList header{"", "Name", "Telefon", "Adresse", "Geburtstag", "info"};
    // Column 0 does not count as content, so the row holding just "2" goes, while a single blank
    // in the address keeps its row. The rows left keep their old numbers 1, 3 and 4; closing the
    // gaps is not part of this call.
    QTest::newRow("number only is empty, a blank is not")
        << Rows{header, {"1", "Anna"}, {"2"}, {"3", "", "", " "}, {"4", "Bert"}}
        << Rows{header,
                {"1", "Anna", "", "", "", ""},
                {"3", "", "", " ", "", ""},
                {"4", "Bert", "", "", "", ""}};
    // Rows 3 and 6 each move up past a run of two empty rows, and the last two go without anything
    // following them.
    QTest::newRow("adjacent empties and trailing empties")
        << Rows{header,       {"1"}, {"2"}, {"3", "", "", "", "", "x"}, {"4"}, {"5"},
                {"6", "Zoe"}, {"7"}, {"8"}}
        << Rows{header, {"3", "", "", "", "", "x"}, {"6", "Zoe", "", "", "", ""}};
    // The first row has no text at all here and still stays, since only data rows are candidates.
    QTest::newRow("an empty header row is never removed")
        << Rows{{}, {"1", "Anna"}} << Rows{{"", "", "", "", "", ""}, {"1", "Anna", "", "", "", ""}};
}

void TestAddressGrid::deleteAllEmptyRows()
{
    QFETCH(Rows, rows);
    QFETCH(Rows, expected);
    auto grid = GridFixture::make(rows);
    grid->DeleteAllEmptyRows();
    QCOMPARE(GridFixture::rows(*grid), expected);
    QCOMPARE(grid->FixedRows(), 1);
}

void TestAddressGrid::deletingEveryDataRowLeavesTheHeaderAlone()
{
    auto grid = GridFixture::make({{"", "Name"}, {"1"}, {"2", ""}});
    // Both data rows hold at most a number, so just the header is left, and a grid of one row has
    // no fixed row.
    grid->DeleteAllEmptyRows();
    QCOMPARE(grid->RowCount(), 1);
    QCOMPARE(grid->FixedRows(), 0);
    QCOMPARE(grid->Cells(1, 0), QStringLiteral("Name"));
}

// Cells share one text store with moving rows; random edits against a plain
// table catch a row that reads another row's text or loses its own.
void TestAddressGrid::editsKeepEveryOtherCell()
{
    QRandomGenerator random(4711);
    AddressGrid grid;
    QList<QStringList> reference;
    grid.setRowCount(40);
    for (int r = 0; r < 40; ++r)
        reference << QStringList(6);

    for (int step = 0; step < 20000; ++step) {
        const int row = int(random.bounded(40));
        const int col = int(random.bounded(6));
        QString text;
        switch (random.bounded(4)) {
        case 0: // another cell's text, passed as a view into the store
            text = reference[int(random.bounded(40))][int(random.bounded(6))];
            grid.setCells(col, row, grid.cellView(int(random.bounded(6)), int(random.bounded(40))));
            text = grid.Cells(col, row);
            break;
        case 1:
            // Lengths from 0 to 2999 make cells grow, shrink and become empty, so the texts stored
            // around them have to keep their places or move correctly. The letter changes with the
            // step: step 27 writes "b".
            text = QString(int(random.bounded(3000)), QChar(u'a' + step % 26));
            grid.setCells(col, row, text);
            break;
        default:
            // The step number makes each of these texts different, so a cell that shows another
            // one's text is recognised.
            text = QStringLiteral("Zelle %1 ä€\r\n").arg(step);
            grid.setCells(col, row, text);
            break;
        }
        reference[row][col] = text;
    }
    // Compared after all the steps, so damage to a cell that was not being edited shows up too,
    // unless a later edit replaced it.
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 6; ++c)
            QCOMPARE(grid.Cells(c, r), reference[r][c]);
}

void TestAddressGrid::modelShowsFixedCellsAsHeaders()
{
    auto grid = GridFixture::make({{"", "Name", "Telefon"}, {"1", "Anna", "030"}});
    // The model leaves out the fixed row and column: a grid of 2 by 6 shows as 1 by 5, and grid
    // cell (2, 1) is found at model row 0, column 1.
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->columnCount(), 5);
    QCOMPARE(grid->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    QCOMPARE(grid->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "1");
    QCOMPARE(grid->data(grid->index(0, 1), Qt::DisplayRole).toString(), "030");

    QSignalSpy cells(grid.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy headers(grid.get(), &QAbstractItemModel::headerDataChanged);
    // A data cell must report through dataChanged, and the header cell edited next through
    // headerDataChanged alone. Views listen to the two separately.
    grid->setCells(1, 1, u"Anne");
    grid->setCells(1, 0, u"Vorname");
    QCOMPARE(cells.count(), 1);
    QCOMPARE(cells.at(0).at(0).value<QModelIndex>(), grid->index(0, 0));
    QCOMPARE(headers.count(), 1);
    QCOMPARE(headers.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
}

void TestAddressGrid::updatesAnnounceOnce()
{
    AddressGrid grid;
    grid.setRowCount(1000);
    QSignalSpy heights(&grid, &AddressGrid::rowHeightsChanged);
    QSignalSpy cells(&grid, &QAbstractItemModel::dataChanged);
    // Until endUpdate the changes are only collected; the thousand rows then come out as one
    // signal for the heights, spanning 0 to 999, and one for the cells.
    grid.beginUpdate();
    for (int r = 0; r < 1000; ++r) {
        grid.setRowHeights(r, r % 2 ? 0 : 35);
        grid.setCells(2, r, u"x");
    }
    QCOMPARE(heights.count(), 0);
    grid.endUpdate();
    QCOMPARE(heights.count(), 1);
    QCOMPARE(heights.at(0).at(0).toInt(), 0);
    QCOMPARE(heights.at(0).at(1).toInt(), 999);
    QCOMPARE(cells.count(), 1);
    QCOMPARE(grid.RowHeights(999), 0);
}

void TestAddressGrid::rowTextReplacesLeadingCells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<Rows>("expected");
    const QStringList header{"", "Name"};
    const QStringList full{"1", "Anna", "030", "Weg 1", "1.1.1970", "info"};
    // An empty text given for a cell counts as a replacement, so "Weg 1" is gone afterwards.
    QTest::newRow("all six") << 1 << QStringList{"7", "Bert", "040", "", "2.2.", "neu"}
                             << Rows{header, {"7", "Bert", "040", "", "2.2.", "neu"}, {}};
    // Two cells are given, so the name is emptied and the four behind it stay.
    QTest::newRow("fewer keep the rest")
        << 1 << QStringList{"7", ""}
        << Rows{header, {"7", "", "030", "Weg 1", "1.1.1970", "info"}, {}};
    QTest::newRow("none change nothing") << 1 << QStringList{} << Rows{header, full, {}};
    // The seventh text has no column to go to and is dropped.
    QTest::newRow("more than six") << 2 << QStringList{"a", "b", "c", "d", "e", "f", "g"}
                                   << Rows{header, full, {"a", "b", "c", "d", "e", "f"}};
    QTest::newRow("appended") << 3 << QStringList{"9", "Cleo"}
                              << Rows{header, full, {}, {"9", "Cleo"}};
}

void TestAddressGrid::rowTextReplacesLeadingCells()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    QFETCH(Rows, expected);
    auto grid =
        GridFixture::make({{"", "Name"}, {"1", "Anna", "030", "Weg 1", "1.1.1970", "info"}, {}});
    // The generation must change in each case, even when no cells are given and the texts stay the
    // same.
    const quint64 before = grid->generation();
    const PreparedRow prepared(cells);
    // A row number equal to the row count means the row is to be appended.
    if (row == grid->RowCount())
        grid->appendRowText(prepared.text, prepared.ends.data(), int(cells.size()));
    else
        grid->setRowText(row, prepared.text, prepared.ends.data(), int(cells.size()));
    // The expected table goes through the fixture as well, which fills its short rows to six cells
    // before the comparison.
    QCOMPARE(GridFixture::rows(*grid), GridFixture::rows(*GridFixture::make(expected)));
    QVERIFY(grid->generation() != before);
}

// The text may be a view of the grid's own store, which the write can move.
void TestAddressGrid::rowTextFromTheGridItself()
{
    auto grid = GridFixture::make({{"", "Name"}, {"1", "Anna", "030"}, {"2", "Bert", "040", "x"}});
    for (int round = 0; round < 200; ++round) {
        const std::uint32_t* ends = grid->cellEnds(2);
        // The ends are copied before the write, both to the wider type the call takes and because
        // the write may move what the pointer refers to.
        const std::vector<qsizetype> wide(ends, ends + grid->ColCount());
        if (round % 2 == 0)
            grid->setRowText(1, grid->rowText(2), wide.data(), grid->ColCount());
        else
            grid->appendRowText(grid->rowText(2), wide.data(), 4);
    }
    // Every second of the 200 rounds appends a row, so 100 join the first 3. Those appends make
    // the store grow while its own text is being read.
    QCOMPARE(grid->RowCount(), 103);
    for (const int row : {1, 3, 102})
        QCOMPARE(GridFixture::rows(*grid).at(row), (QStringList{"2", "Bert", "040", "x", "", ""}));
}

void TestAddressGrid::appendedRowsAnnounceThemselves()
{
    AddressGrid grid;
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&grid, &QAbstractItemModel::modelReset);
    const PreparedRow prepared({"3", "Cleo"});
    grid.appendRowText(prepared.text, prepared.ends.data(), 2);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.data(grid.index(1, 0), Qt::DisplayRole).toString(), "Cleo");

    // Inside an update, 100 appended rows cause a single reset at the end instead of 100
    // insertions, so the insertion count stays at 1.
    grid.beginUpdate();
    for (int i = 0; i < 100; ++i)
        grid.appendRowText(prepared.text, prepared.ends.data(), 2);
    QCOMPARE(reset.count(), 0);
    grid.endUpdate();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(grid.RowCount(), 103);
    QCOMPARE(grid.RowHeights(102), grid.DefaultRowHeight());
}

namespace {

// Hears how many rows the grid says it has.
class RowCountJournal final : public GridJournal
{
public:
    void cellChanged(int, int, QStringView) override {}
    void rowCountChanged(int, int to) override { rows = to; }
    void dataRowsPermuted(const std::vector<int>&) override {}
    // Stays -1 until a count is told or set. The test sets it to the grid's count before the
    // journal is attached, as the first 20000 rows came earlier.
    int rows = -1;
};

} // namespace

// Rows added until memory runs out: the row that finds no room is not
// announced to the views or the journal, and every row announced is there
// with its height.
void TestAddressGrid::runningOutOfMemoryAddsARowWholeOrNot()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer reserves more address space than any limit the test could set");
#endif
    // The child hands back only a number, so each way to fail has its own and the failed
    // comparison tells which it was: 3 means the journal disagreed.
    enum Outcome
    {
        Whole,
        NeverRanOut,
        Unbalanced,
        JournalWrong,
        RowMissing,
        NoLimit
    };
    // Different amounts of room let the memory run out at different moments, since the grid's
    // stores need not grow in the same step.
    for (long long room : {64LL << 10, 1LL << 20, 16LL << 20}) {
        const int outcome = inChild([&] {
            AddressGrid grid;
            grid.setRowCount(20000);
            RowCountJournal journal;
            journal.rows = grid.RowCount();
            grid.setJournal(&journal);
            int announced = 0;
            int inserted = 0;
            // A model must follow every announced insertion with its completion. An error thrown
            // between the two would leave this count one ahead of the other.
            QObject::connect(&grid, &QAbstractItemModel::rowsAboutToBeInserted,
                             [&] { ++announced; });
            QObject::connect(&grid, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
            // The limit comes after the grid, journal and connections are set up, so that the
            // memory runs out while rows are being added.
            if (!leaveRoom(room))
                return int(NoLimit);
            try {
                for (int i = 0; i < 10'000'000; ++i)
                    grid.setRowCount(grid.RowCount() + 1);
                // Ten million rows without an error would mean the limit had no effect, and
                // nothing would have been tested.
                return int(NeverRanOut);
            } catch (const std::bad_alloc&) {
            }
            if (announced != inserted)
                return int(Unbalanced);
            if (journal.rows != grid.RowCount())
                return int(JournalWrong);
            // The last row is where a half-finished addition would show: it needs a height, must
            // count as empty and must have a readable last cell.
            const int last = grid.RowCount() - 1;
            if (int(grid.rowHeights().size()) != grid.RowCount() || !grid.isRowEmpty(last) ||
                !grid.cellView(5, last).isEmpty())
                return int(RowMissing);
            return int(Whole);
        });
        QCOMPARE(outcome, int(Whole));
    }
}

QTEST_GUILESS_MAIN(TestAddressGrid)
#include "tst_addressgrid.moc"
