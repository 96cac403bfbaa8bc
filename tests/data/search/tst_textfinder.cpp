/*
 * Scans rows built in memory and compares each reported place with one known from how the row was
 * put together. Row joins its cells into one text plus a list of cell ends, and its find() hands
 * both to a TextFinder made for that call, so no state passes between searches. Places count from
 * the start of the joined text, not of a cell, and -1 means not found. The needles are given in
 * upper case. The tests take the width as a data column, so the same expectations hold for all
 * three widths.
 */
#include "TextFinder.h"

#include <QTest>

#include <vector>

// Qt Test keeps column values as metatypes, so the enum is declared as one before addColumn and
// QFETCH use it.
Q_DECLARE_METATYPE(TextFinder::Width)

// The search's scan of one row, in each width it can run in: the steps of
// 16 and 8 places must find exactly what a scan of one place at a time
// finds, at block ends, in the overlapping last block and at cell borders.
class TestTextFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPlaceInEveryLength_data();
    void everyPlaceInEveryLength();
    void cellBorders_data();
    void cellBorders();
    void comparison_data();
    void comparison();
};

namespace {

void addWidths()
{
    QTest::addColumn<TextFinder::Width>("width");
    QTest::newRow("widest") << TextFinder::Width::Widest;
    QTest::newRow("eight") << TextFinder::Width::Eight;
    QTest::newRow("one") << TextFinder::Width::One;
}

// `cells` side by side, as a grid row holds them.
struct Row
{
    // The ends are running totals, and an empty cell repeats the end before it: "xa", "b", "" and
    // "c" give the text "xabc" with the ends 2, 3, 3, 4.
    explicit Row(const QStringList& cells)
    {
        for (const QString& cell : cells) {
            text += cell;
            ends.push_back(std::uint32_t(text.size()));
        }
    }
    qsizetype find(const QString& upperNeedle, TextFinder::Width width, qsizetype from = 0) const
    {
        return TextFinder(upperNeedle, width)
            .find(reinterpret_cast<const char16_t*>(text.utf16()), ends.data(), int(ends.size()),
                  from);
    }

    QString text;
    std::vector<std::uint32_t> ends;
};

} // namespace

void TestTextFinder::everyPlaceInEveryLength_data()
{
    addWidths();
}

void TestTextFinder::everyPlaceInEveryLength()
{
    QFETCH(TextFinder::Width, width);
    // The longer needles repeat their first letter, so a Q inside the match must not count as a
    // new start: after "QZQZ" at 5, the Q at 7 has only "QZ" behind it.
    for (const QString& needle : {QStringLiteral("Q"), QStringLiteral("QZ"), QStringLiteral("QZQ"),
                                  QStringLiteral("QZQZ")}) {
        for (int length = 1; length <= 40; ++length) {
            for (int at = 0; at + needle.size() <= length; ++at) {
                QString text(length, u'x');
                // Lower case in the text against an upper case needle checks the case folding at
                // each place as well.
                text.replace(at, needle.size(), needle.toLower());
                const Row row({text});
                QCOMPARE(row.find(needle, width), at);
                // Looking on from just past it finds nothing more.
                QCOMPARE(row.find(needle, width, at + 1), -1);
                QCOMPARE(row.find(needle, width, at), at);
            }
            // Two places: the first counts, the second from past the first.
            if (2 * needle.size() < length) {
                QString text(length, u'y');
                text.replace(0, needle.size(), needle);
                text.replace(length - needle.size(), needle.size(), needle);
                const Row row({text});
                QCOMPARE(row.find(needle, width), 0);
                QCOMPARE(row.find(needle, width, 1), length - needle.size());
            }
        }
    }
}

void TestTextFinder::cellBorders_data()
{
    addWidths();
}

void TestTextFinder::cellBorders()
{
    QFETCH(TextFinder::Width, width);
    // A long first cell puts the border inside a block of 16.
    const QString pad(21, u'-');
    // The cells end at 23, 25, 46 and their last at 50. "ABCD" can be read at 21 too, but there it
    // crosses the end at 23, so the answer is 46.
    const Row spanning(
        {pad + QStringLiteral("ab"), QStringLiteral("cd"), pad + QStringLiteral("abcd")});
    QCOMPARE(spanning.find(QStringLiteral("ABCD"), width), 2 * pad.size() + 4);
    QCOMPARE(spanning.find(QStringLiteral("BC"), width), 2 * pad.size() + 5);
    QCOMPARE(spanning.find(QStringLiteral("AB"), width), pad.size());
    QCOMPARE(spanning.find(QStringLiteral("CD"), width), pad.size() + 2);

    // "BC" would cross the end at 3, which the empty cell shares; that cell must not hide the
    // border.
    const Row onlySpanning(
        {QStringLiteral("xa"), QStringLiteral("b"), QString(), QStringLiteral("c")});
    QCOMPARE(onlySpanning.find(QStringLiteral("AB"), width), -1);
    QCOMPARE(onlySpanning.find(QStringLiteral("BC"), width), -1);
    QCOMPARE(onlySpanning.find(QStringLiteral("B"), width), 2);

    const Row empty({QString(), QString()});
    QCOMPARE(empty.find(QStringLiteral("A"), width), -1);
    QCOMPARE(Row({}).find(QStringLiteral("A"), width), -1);
}

void TestTextFinder::comparison_data()
{
    QTest::addColumn<TextFinder::Width>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("at");
    const auto add = [](const char* name, const QString& text, const QString& needle, int at) {
        // Past a first block, so that the places lie inside a later one.
        const QString padded = QString(19, u'.') + text;
        // Only a real place moves with the padding: 1 becomes 20, while -1 has to stay -1.
        const int placed = at < 0 ? at : at + 19;
        QTest::addRow("%s, widest", name)
            << TextFinder::Width::Widest << padded << needle << placed;
        QTest::addRow("%s, eight", name) << TextFinder::Width::Eight << padded << needle << placed;
        QTest::addRow("%s, one", name) << TextFinder::Width::One << padded << needle << placed;
    };
    add("ASCII letters in any case", QStringLiteral("hAnNaH"), QStringLiteral("ANNA"), 1);
    add("umlaut in its own case only", QStringLiteral("äÄ"), QStringLiteral("Ä"), 1);
    add("lower umlaut not found by upper", QStringLiteral("ärger"), QStringLiteral("ÄR"), -1);
    add("sharp s", QStringLiteral("Straße"), QStringLiteral("SSE"), -1);
    add("beyond Latin-1", QStringLiteral("Łódź 20 €"), QStringLiteral("Łó"), 0);
    add("accented letters in their own case", QStringLiteral("Łódź 20 €"), QStringLiteral("ŁÓ"),
        -1);
    add("euro sign", QStringLiteral("Łódź 20 €"), QStringLiteral("20 €"), 5);
    add("line breaks", QStringLiteral("a\r\nb"), QStringLiteral("\r\nB"), 1);
    // The backtick and @ differ in the same single bit as a letter and its other case, so folding
    // anything but a to z would wrongly find @ at 0.
    add("letter next to its case partner", QStringLiteral("`@[{"), QStringLiteral("@"), 1);
}

void TestTextFinder::comparison()
{
    QFETCH(TextFinder::Width, width);
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, at);
    QCOMPARE(Row({text}).find(needle, width), at);
}

QTEST_GUILESS_MAIN(TestTextFinder)
#include "tst_textfinder.moc"
