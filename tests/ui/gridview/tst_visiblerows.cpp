#include "AddressGrid.h"
#include "SearchFilter.h"
#include "StringGridView.h"
#include "VisibleRows.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

// The grid view's model: only rows with a height, kept consistent through
// every change the grid goes through.
class TestVisibleRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void onlyRowsWithHeightAreShown();
    void changesReachOnlyShownRows();
    void rowsAddedAndDroppedAtTheEnd();
    void sortingKeepsTheShownPositions();
    void sectionsFollowTheRowsShown();

private:
    QList<int> shownGridRows() const;

    std::unique_ptr<AddressGrid> m_grid;
    std::unique_ptr<VisibleRows> m_rows;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestVisibleRows::init()
{
    m_grid = std::make_unique<AddressGrid>();
    m_grid->setRowCount(6);
    const char* names[] = {"", "Anna", "Bert", "Anja", "Cleo", "Annika"};
    for (int r = 1; r < 6; ++r)
        m_grid->setCells(1, r, QString::fromLatin1(names[r]));
    m_grid->renumber();
    m_grid->setDefaultRowHeight(35);
    m_rows = std::make_unique<VisibleRows>(m_grid.get());
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_rows.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

QList<int> TestVisibleRows::shownGridRows() const
{
    QList<int> rows;
    for (int v = 0; v < m_rows->rowCount(); ++v)
        rows << m_rows->gridRow(v);
    return rows;
}

void TestVisibleRows::onlyRowsWithHeightAreShown()
{
    QCOMPARE(shownGridRows(), (QList<int>{1, 2, 3, 4, 5}));
    SearchFilter().FilterStringGrid(*m_grid, u"an");
    QCOMPARE(shownGridRows(), (QList<int>{1, 3, 5}));
    QCOMPARE(m_rows->viewRow(3), 1);
    QCOMPARE(m_rows->viewRow(2), -1);
    QCOMPARE(m_rows->data(m_rows->index(2, 0), Qt::DisplayRole).toString(), "Annika");
    QCOMPARE(m_rows->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), "5");
    QCOMPARE(m_rows->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
}

void TestVisibleRows::changesReachOnlyShownRows()
{
    SearchFilter().FilterStringGrid(*m_grid, u"an");
    QSignalSpy changed(m_rows.get(), &QAbstractItemModel::dataChanged);
    m_grid->setCells(2, 2, u"hidden");
    QCOMPARE(changed.count(), 0);
    m_grid->setCells(2, 3, u"shown");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), m_rows->index(1, 1));

    // A height that keeps a row shown only resizes it.
    QSignalSpy resized(m_rows.get(), &VisibleRows::shownHeightsChanged);
    QSignalSpy reset(m_rows.get(), &QAbstractItemModel::modelReset);
    m_grid->setRowHeights(3, 50);
    QCOMPARE(resized.count(), 1);
    QCOMPARE(reset.count(), 0);
    QVERIFY(!m_rows->allDefaultHeight());
    // Other rows shown: emptied first, then filled, so that a view's header
    // starts over with fresh sections.
    m_grid->setRowHeights(3, 0);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(shownGridRows(), (QList<int>{1, 5}));
    QVERIFY(m_rows->allDefaultHeight());
    QCOMPARE(m_rows->viewRow(5), 1);
    QCOMPARE(m_rows->viewRow(3), -1);
    QCOMPARE(m_rows->viewRowFrom(2), 1);
    QCOMPARE(m_rows->viewRowFrom(6), 2);
}

// A header keeps the sizes of its sections when its model is reset; a row
// shown where a higher one was before must still get its own height.
void TestVisibleRows::sectionsFollowTheRowsShown()
{
    m_grid->setRowHeights(1, 80);
    StringGridView view(m_grid.get());
    QHeaderView* side = view.verticalHeader();
    QCOMPARE(side->sectionSize(0), 80);
    QCOMPARE(side->sectionSize(1), 35);
    SearchFilter filter;
    filter.FilterStringGrid(*m_grid, u"b"); // Bert alone, standard height
    QCOMPARE(side->count(), 1);
    QCOMPARE(side->sectionSize(0), 35);
    m_grid->setRowHeights(2, 60);
    QCOMPARE(side->sectionSize(0), 60);
    filter.FilterStringGrid(*m_grid, u"an"); // Anna, Anja, Annika
    QCOMPARE(side->count(), 3);
    for (int v = 0; v < 3; ++v)
        QCOMPARE(side->sectionSize(v), 35);
}

void TestVisibleRows::rowsAddedAndDroppedAtTheEnd()
{
    SearchFilter().FilterStringGrid(*m_grid, u"bert");
    m_grid->addRow(); // a new row is shown whatever the search
    QCOMPARE(shownGridRows(), (QList<int>{2, 6}));
    m_grid->setRowCount(4);
    QCOMPARE(shownGridRows(), (QList<int>{2}));
    // With the header alone the grid has no fixed row left, and the former
    // header is an ordinary row.
    m_grid->setRowCount(1);
    QCOMPARE(shownGridRows(), (QList<int>{0}));
}

void TestVisibleRows::sortingKeepsTheShownPositions()
{
    m_grid->setRowHeights(2, 0);
    QSignalSpy changed(m_rows.get(), &QAbstractItemModel::dataChanged);
    std::vector<int> reversed{4, 3, 2, 1, 0};
    m_grid->permuteDataRows(reversed);
    QCOMPARE(shownGridRows(), (QList<int>{1, 3, 4, 5}));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(m_rows->data(m_rows->index(0, 0), Qt::DisplayRole).toString(), "Annika");
}

QTEST_MAIN(TestVisibleRows)
#include "tst_visiblerows.moc"
