#include "AddressGrid.h"
#include "GridItemDelegate.h"
#include "StringGridView.h"

#include <QImage>
#include <QTest>

// The grid paints each cell from no more of its text than can show; what
// it paints must be exactly what the whole text gives.
class TestGridItemDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void visiblePart_data();
    void visiblePart();
    void paintsAsTheWholeText();
};

namespace {

QString lines(int count, const QString& line)
{
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << line + QString::number(i);
    return all.join(QStringLiteral("\r\n"));
}

} // namespace

void TestGridItemDelegate::visiblePart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("part");
    // 35 pixels with lines of at least 10: three that fit, and three more.
    QTest::newRow("fewer lines stay whole") << lines(6, "a") << 35 << lines(6, "a");
    QTest::newRow("cut after six lines") << lines(9, "a") << 35 << lines(6, "a") + u'\r';
    QTest::newRow("line separators count")
        << QStringLiteral("1\u20282\u20283\u20284\u20285\u20286\u20287") << 35
        << QStringLiteral("1\u20282\u20283\u20284\u20285\u20286");
    QTest::newRow("a higher cell keeps more") << lines(20, "a") << 100 << lines(13, "a") + u'\r';
    QTest::newRow("one long line stays whole") << QString(5000, u'x') << 35 << QString(5000, u'x');
}

void TestGridItemDelegate::visiblePart()
{
    QFETCH(QString, text);
    QFETCH(int, height);
    QFETCH(QString, part);
    QCOMPARE(GridItemDelegate::visiblePart(text, height, 10), part);
}

// Cells of one line, of a few, of a hundred lines that wrap; rows of the
// standard height and a higher one; painted with the grid's delegate and
// with the standard one.
void TestGridItemDelegate::paintsAsTheWholeText()
{
    AddressGrid grid;
    grid.setRowCount(6);
    grid.setDefaultRowHeight(35);
    const QString longLines =
        lines(100, QStringLiteral("Wir haben uns beim Segeln kennengelernt, Zeile "));
    const QString texts[] = {QStringLiteral("Anna"), lines(3, QStringLiteral("Zeile ")), longLines,
                             lines(12, QStringLiteral("kurz ")), longLines};
    for (int r = 1; r < 6; ++r) {
        grid.setCells(1, r, texts[r - 1]);
        grid.setCells(5, r, texts[(r + 1) % 5]);
    }
    grid.renumber();
    grid.setRowHeights(3, 150);
    QVERIFY(GridItemDelegate::visiblePart(longLines, 150, 8).size() < longLines.size());

    StringGridView view(&grid);
    view.resize(900, 500);
    for (int c = 0; c < 6; ++c)
        grid.setColWidths(c, c == 5 ? 300 : 140);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage ours = view.viewport()->grab().toImage();
    view.setItemDelegate(new QStyledItemDelegate(&view));
    const QImage standard = view.viewport()->grab().toImage();
    QCOMPARE(ours.size(), standard.size());
    QVERIFY(ours == standard);
}

QTEST_MAIN(TestGridItemDelegate)
#include "tst_griditemdelegate.moc"
