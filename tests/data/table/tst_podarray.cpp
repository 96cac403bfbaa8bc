#include "PodArray.h"

#include <QTest>

#include <cstdint>

// The growing array under the grid's texts and row tables: it changes how
// it holds its values at 2 MiB (malloc below, a mapping of its own above),
// and the values must come through every change of place unchanged.

class TestPodArray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesSurviveGrowth_data();
    void valuesSurviveGrowth();
    void appendsFromItsOwnValues();
    void copiesAndMovesOwnTheirValues();
};

void TestPodArray::valuesSurviveGrowth_data()
{
    QTest::addColumn<int>("reserved");
    QTest::addColumn<int>("count");
    // 2 MiB of 32-bit values is 524,288 of them.
    QTest::newRow("small only") << 0 << 1000;
    QTest::newRow("from malloc into a mapping") << 0 << 600000;
    QTest::newRow("mapping grown twice") << 524288 << 3000000;
    QTest::newRow("reserved exactly") << 700000 << 700000;
}

void TestPodArray::valuesSurviveGrowth()
{
    QFETCH(int, reserved);
    QFETCH(int, count);
    PodArray<std::uint32_t> values;
    values.reserve(size_t(reserved));
    for (int i = 0; i < count; ++i)
        values.push_back(std::uint32_t(i) * 2654435761u);
    QCOMPARE(values.size(), size_t(count));
    QVERIFY(values.capacity() >= values.size());
    for (int i = 0; i < count; ++i) {
        if (values[size_t(i)] != std::uint32_t(i) * 2654435761u)
            QFAIL(qPrintable(QStringLiteral("value %1 changed").arg(i)));
    }
    // Growing by resize fills, shrinking keeps the front.
    values.resize(size_t(count) + 5, 7u);
    QCOMPARE(values[size_t(count) + 4], 7u);
    values.resize(3);
    QCOMPARE(values.size(), size_t(3));
    QCOMPARE(values[2], 2u * 2654435761u);
}

// The texts of a row are appended from the arena itself when a row is
// rewritten; the source must be read from where it lies after growing.
void TestPodArray::appendsFromItsOwnValues()
{
    for (const size_t count : {size_t(100), size_t(1) << 20}) {
        PodArray<char16_t> text;
        for (size_t i = 0; i < count; ++i)
            text.push_back(char16_t(u'a' + i % 26));
        text.append(text.data() + 1, text.data() + count); // forces growth
        QCOMPARE(text.size(), 2 * count - 1);
        for (size_t i = 1; i < count; ++i) {
            if (text[count - 1 + i] != text[i])
                QFAIL(qPrintable(QStringLiteral("copy differs at %1 of %2").arg(i).arg(count)));
        }
        text.resize(text.size() + 1, text[0]);
        QCOMPARE(text[text.size() - 1], u'a');
    }
}

void TestPodArray::copiesAndMovesOwnTheirValues()
{
    for (const size_t count : {size_t(10), size_t(1) << 20}) {
        PodArray<qint64> original;
        original.append(count, 5);
        PodArray<qint64> copy(original);
        copy[0] = 9;
        QCOMPARE(original[0], qint64(5));
        PodArray<qint64> moved(std::move(copy));
        QCOMPARE(moved[0], qint64(9));
        QCOMPARE(moved.size(), count);
        original = moved;
        QCOMPARE(original[0], qint64(9));
        QCOMPARE(original[count - 1], qint64(5));
        moved = PodArray<qint64>();
        QVERIFY(moved.empty());
    }
}

QTEST_GUILESS_MAIN(TestPodArray)
#include "tst_podarray.moc"
