#include "AddressGrid.h"
#include "GridFixture.h"
#include "SearchFilter.h"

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
    SearchFilter::FilterStringGrid(*m_grid, search);
    QList<int> actual;
    for (int r = 0; r < m_grid->RowCount(); ++r)
        actual << m_grid->RowHeights(r);
    QCOMPARE(actual, heights);
}

void TestSearchFilter::numberColumnCounts()
{
    m_grid->setRowCount(21);
    m_grid->renumber();
    SearchFilter::FilterStringGrid(*m_grid, u"1");
    QList<int> shown;
    for (int r = 1; r < m_grid->RowCount(); ++r)
        if (m_grid->RowHeights(r) > 0)
            shown << r;
    // Row 2 holds "Weg 1" in its address.
    QCOMPARE(shown, (QList<int>{1, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

void TestSearchFilter::clearingShowsEverythingInOneUpdate()
{
    SearchFilter::FilterStringGrid(*m_grid, u"zoe");
    QSignalSpy heights(m_grid.get(), &AddressGrid::rowHeightsChanged);
    SearchFilter::FilterStringGrid(*m_grid, u"");
    QCOMPARE(heights.count(), 1);
    for (int r = 1; r < m_grid->RowCount(); ++r)
        QCOMPARE(m_grid->RowHeights(r), 35);
    QCOMPARE(m_grid->RowHeights(0), 30);
    QVERIFY(!m_grid->isUpdating());
}

QTEST_GUILESS_MAIN(TestSearchFilter)
#include "tst_searchfilter.moc"
