/*
 * Tests how address files are split, loaded and saved, in two ways: fixed tables of input and
 * expected result, and seeded random input compared with a slow, plain reference. For loads the
 * reference is referenceCells for a line and referenceLoad for a whole file; for saves the last
 * test escapes and encodes each cell itself. The round-trip tests save a grid or raw bytes to
 * m_path, load them, and compare the cells with what went in. A change to the format therefore has
 * to be made in the tables and in the references too. The random loads and splits print their
 * input as hex when they fail, so it can be turned into a table row.
 */
#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "AnsiCodec.h"
#include "GridFixture.h"
#include "LineSplitter.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <string_view>

// The address file's format: how lines split and unescape, what a save
// writes, and that loads and saves agree with each other and with the
// loader's definition. Failures of the file system are tst_addressfilesystem's.

using namespace AddressFileFixture;
using GridFixture::Rows;

namespace {

// A grid that has been in use: rows 0 and 1 survive the reset before a load
// with their texts, row 2 does not.
const Rows UsedRows{{"X", "Kopf", "", "", "", "alt0"},
                    {"Y", "Alt", "", "", "", "alt1"},
                    {"Z", "Weg", "", "", "", "alt2"}};

// The line as the loader's definition reads it: bytes decoded one by one
// without the CRs, SplitLine, then \|, \r and \n replaced in each cell.
QStringList referenceCells(const QByteArray& line)
{
    const AnsiCodec& codec = AnsiCodec::windows1252();
    // CRs go before splitting and unescaping, so a backslash and an r that a CR kept apart become
    // neighbours and are then read as an escape.
    QString text;
    for (const char byte : line)
        if (byte != '\r')
            text += QChar(codec.decode(static_cast<unsigned char>(byte)));
    QStringList cells;
    AddressFile::SplitLine(text, cells);
    // The replacements search plain text and know no pairs of backslashes: in c\\rd the second
    // backslash still joins the r, which gives c, a backslash, a CR and d.
    for (QString& cell : cells)
        cell.replace("\\|", "|").replace("\\r", "\r").replace("\\n", "\n");
    return cells;
}

// LoadStringGridFromFile spelled out step by step on a plain table.
Rows referenceLoad(const QByteArray& bytes, Rows grid)
{
    // Everything from the first 0x1a on is cut before the lines are split, so a line broken off by
    // it still counts with what it had, as 2|Bo does.
    const qsizetype stop = bytes.indexOf('\x1a');
    QList<QByteArray> lines = (stop < 0 ? bytes : bytes.left(stop)).split('\n');
    // split() gives at least one element even for empty input, so last() is valid here. A line
    // holding only a CR is not empty at this point and stays a line.
    if (lines.last().isEmpty())
        lines.removeLast(); // no line after the last LF
    // Rows 0 and 1 keep their old texts and later rows go; a grid with fewer than two rows is
    // filled up with rows of six empty cells.
    grid.resize(2, QStringList(6));
    for (int row = 0; row < lines.size(); ++row) {
        const QStringList cells = referenceCells(lines[row]);
        // Rows past the second are added one at a time as lines need them, and start empty.
        if (row >= grid.size())
            grid.append(QStringList(6));
        // Only cells present in the line are overwritten. With UsedRows, the line |N| replaces X
        // and Kopf in row 0 but leaves alt0 in its last column.
        for (int c = 0; c < cells.size() && c < 6; ++c)
            grid[row][c] = cells[c];
    }
    // The header stays even when it is empty. The other rows are judged without column 0, so
    // 5|||||| counts as empty in spite of its number.
    Rows kept{grid[0]};
    for (int row = 1; row < grid.size(); ++row)
        if (!grid[row].mid(1).join(QString()).isEmpty())
            kept.append(grid[row]);
    // Numbering comes after the empty rows are dropped, so it has no gaps: rows read as 9, 5
    // (empty) and 7 end as 1 and 2.
    for (int row = 1; row < kept.size(); ++row)
        kept[row][0] = QString::number(row);
    return kept;
}

// Random bytes where the address file's syntax lives: separators, runs of
// backslashes, r and n, CRs, and bytes on both sides of the code page's
// table, in runs long enough for block-wise copying.
QByteArray randomLine(QRandomGenerator& random, int maxLength)
{
    // The literal holds two backslashes, which makes them twice as likely as the other characters.
    // The digits stand in a second literal because a hex escape would take them as part of itself.
    static const char alphabet[] = "ab|\\\\rn\r \x80\x81\x9f\xa0\xe4\xff"
                                   "0123456789";
    QByteArray line;
    // This counts steps, not bytes: a step can add a run, so the line may grow well past
    // maxLength.
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i) {
        // One step in four adds a run of 1 to 19 plain letters; the upper bound of bounded() is
        // exclusive.
        if (random.bounded(4) == 0)
            line.append(QByteArray(int(random.bounded(1, 20)), 'x'));
        else
            line.append(alphabet[random.bounded(int(sizeof alphabet) - 1)]);
    }
    return line;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared here. A slot ending in _data fills
// the table for the test of that name, which then runs once per row, with init() before each run.
class TestAddressFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void splitLine_data();
    void splitLine();
    void load_data();
    void load();
    void saveWritesEscapedWindows1252();
    void saveSubstitutesWhatTheCodePageLacks_data();
    void saveSubstitutesWhatTheCodePageLacks();
    void lookAlikesChangeOnlyTheirOwnCell_data();
    void lookAlikesChangeOnlyTheirOwnCell();
    void saveWritesEveryRowAndReplacesTheFile();
    void lossyCellsAreExactlyTheOnesThatChange_data();
    void lossyCellsAreExactlyTheOnesThatChange();
    void hostileFilesLoadAndStayStable_data();
    void hostileFilesLoadAndStayStable();
    void randomBytesLoadAndStayStable();
    void fastSplitMatchesSplitLineAndReplace();
    void chunkBoundariesChangeNothing_data();
    void chunkBoundariesChangeNothing();
    void randomFilesLoadAsDefined();
    void saveMatchesEscapeThenEncode();

private:
    // Replaced by init() for each run; dropping the old object also removes its directory and the
    // files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Every run starts with an empty directory. The test that lists the directory after a save relies
// on it, since a file left by an earlier run would appear there.
void TestAddressFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
}

void TestAddressFile::splitLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("closed") << "a|b|" << QStringList{"a", "b"};
    QTest::newRow("open end") << "a|b" << QStringList{"a", "b"};
    // An empty line has one empty cell, not none, and so gives the same result as a lone
    // separator.
    QTest::newRow("empty line") << "" << QStringList{""};
    QTest::newRow("separator only") << "|" << QStringList{""};
    // A separator closes the cell before it and opens no new one at the end of the line, hence two
    // cells here and not three.
    QTest::newRow("empty last cell") << "a||" << QStringList{"a", ""};
    QTest::newRow("row of six") << "1|Anna|||||" << QStringList{"1", "Anna", "", "", "", ""};
    QTest::newRow("escaped separator") << "x\\|y|" << QStringList{"x|y"};
    // SplitLine resolves only the escaped separator. Other pairs keep their backslash, and the
    // loader turns \r and \n into characters afterwards.
    QTest::newRow("other escapes stay pairs")
        << "a\\qb|c\\rd\\ne|" << QStringList{"a\\qb", "c\\rd\\ne"};
    QTest::newRow("trailing backslash dropped") << "ab\\" << QStringList{"ab"};
}

void TestAddressFile::splitLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, cells);
    // The list starts with an old entry, so the comparison also shows that SplitLine replaces the
    // contents instead of appending to them.
    QStringList list{"left over"};
    AddressFile::SplitLine(line, list);
    QCOMPARE(list, cells);
}

void TestAddressFile::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("rows");
    const QStringList empty(6);
    // Pads an expected row to the six columns that the grid's rows are compared with.
    auto row = [](QStringList cells) {
        while (cells.size() < 6)
            cells << QString();
        return cells;
    };

    QTest::newRow("multi-line and separator cells")
        << HeaderLine + "1|Anna|030|a\\r\\nb|24.12.1980|p\\|q|\r\n"
        << Rows{Header, {"1", "Anna", "030", "a\r\nb", "24.12.1980", "p|q"}};
    QTest::newRow("cells past the sixth are ignored")
        << QByteArray("|N|\r\n1|a|b|c|d|e|f|g|\r\n")
        << Rows{row({"", "N"}), {"1", "a", "b", "c", "d", "e"}};
    // The row with nothing but the number 5 and the blank line both go; 9 becomes 1 and 7 becomes
    // 2.
    QTest::newRow("empty rows go, numbers are rewritten")
        << QByteArray("|N|\r\n9|Anna|\r\n5||||||\r\n\r\n7|Bert|\r\n")
        << Rows{row({"", "N"}), row({"1", "Anna"}), row({"2", "Bert"})};
    // The CR inside the name is dropped, and the one after the last LF forms a line without
    // content, whose row is then removed as empty.
    QTest::newRow("a lone CR vanishes")
        << QByteArray("|N|\r\n1|An\rna|\r\n\r") << Rows{row({"", "N"}), row({"1", "Anna"})};
    QTest::newRow("Ctrl-Z ends the file")
        << QByteArray("|N|\r\n1|Anna|\r\n2|Bo\x1a|\r\n3|Cleo|\r\n")
        << Rows{row({"", "N"}), row({"1", "Anna"}), row({"2", "Bo"})};
    QTest::newRow("last line without end")
        << QByteArray("|N|\r\n1|Anna|Tel") << Rows{row({"", "N"}), row({"1", "Anna", "Tel"})};
    QTest::newRow("LF alone ends a line")
        << QByteArray("|N|\n1|Anna|\n") << Rows{row({"", "N"}), row({"1", "Anna"})};
    QTest::newRow("Windows-1252 letters")
        << QByteArray("|N|\r\n1|\xc4rger \x80 \xdf|\r\n")
        << Rows{row({"", "N"}), row({"1", QString::fromUtf8("Ärger € ß")})};
    // The NUL is added on its own because a QByteArray made from a literal ends at the first NUL.
    // Byte 0x81 has no letter in the code page and comes in as U+0081.
    QTest::newRow("undefined bytes and NUL")
        << QByteArray("|N|\r\n1|a\x81") + '\0' + QByteArray("b|\r\n")
        << Rows{row({"", "N"}), row({"1", QString::fromUtf16(u"a\u0081") + QChar(0) + "b"})};
    // The last line ends in an escaped separator, so that cell is closed by the end of the file
    // and reads e|.
    QTest::newRow("backslash pairs") << QByteArray("|N|\r\n1|a\\qb|c\\\\rd|e\\|")
                                     << Rows{row({"", "N"}), row({"1", "a\\qb", "c\\\rd", "e|"})};
    QTest::newRow("empty file") << QByteArray() << Rows{empty};
    QTest::newRow("header only") << QByteArray("|Name|\r\n") << Rows{row({"", "Name"})};
    // The three bytes are decoded like any others and land in the header's first cell, in front of
    // the first separator.
    QTest::newRow("byte order mark is text")
        << QByteArray("\xef\xbb\xbf|N|\r\n1|A|\r\n")
        << Rows{row({QString::fromUtf8("ï»¿"), "N"}), row({"1", "A"})};
}

void TestAddressFile::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, rows);
    writeAll(m_path, bytes);
    QCOMPARE(GridFixture::rows(*loaded(m_path)), rows);
}

void TestAddressFile::saveWritesEscapedWindows1252()
{
    // Backslashes are not doubled on saving, so q\x goes out unchanged. The row with only a number
    // is written as well, but a load drops it, hence the two rows compared at the end.
    auto grid = GridFixture::make(
        {Header, {"1", "Anna Ärger", "030 €", "a\r\nb", "24.12.1980", "p|q\\x"}, {"2"}});
    AddressFile::SaveStringGridToFile(*grid, m_path);
    QCOMPARE(readAll(m_path), HeaderLine +
                                  "1|Anna \xc4rger|030 \x80|a\\r\\nb|24.12.1980|p\\|q\\x|\r\n"
                                  "2||||||\r\n");
    auto back = loaded(m_path);
    QCOMPARE(GridFixture::rows(*back), GridFixture::rows(*grid).mid(0, 2));
}

void TestAddressFile::saveSubstitutesWhatTheCodePageLacks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The literal is split after \xf3 because the d that follows is a hex digit and would be read
    // as part of the escape.
    QTest::newRow("stroke") << QString::fromUtf8("Łódź")
                            << QByteArray("L\xf3"
                                          "dz");
    QTest::newRow("macron") << QString::fromUtf8("Ā") << QByteArray("A");
    QTest::newRow("double acute") << QString::fromUtf8("ő") << QByteArray("o");
    // The best match drops as little as it can: the acute goes and the umlaut stays, as byte 0xfc.
    QTest::newRow("keeps the umlaut it can") << QString::fromUtf8("ǘ") << QByteArray("\xfc");
    QTest::newRow("no look-alike") << QString::fromUtf8("漢字") << QByteArray("??");
    // The emoji is two UTF-16 units, yet gives one question mark; the two characters in the row
    // above give one each.
    QTest::newRow("one mark per emoji") << QString::fromUtf8("a😀b") << QByteArray("a?b");
    // U+001A would fit into one byte, but that byte ends the file on the next load and would lose
    // all rows after it, so it is replaced too.
    QTest::newRow("never the end-of-file byte")
        << QString::fromUtf16(u"a\u001ab") << QByteArray("a?b");
}

void TestAddressFile::saveSubstitutesWhatTheCodePageLacks()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    auto grid = GridFixture::make({Header, {"1", text}, {"2", "Bert"}});
    AddressFile::SaveStringGridToFile(*grid, m_path);
    const QByteArray written = readAll(m_path);
    QCOMPARE(written, HeaderLine + "1|" + bytes + "|||||\r\n2|Bert|||||\r\n");
    QVERIFY(!written.contains('\x1a'));
    // Whatever was substituted, the rows after it are still there.
    QCOMPARE(loaded(m_path)->Cells(1, 2), QStringLiteral("Bert"));
}

void TestAddressFile::lookAlikesChangeOnlyTheirOwnCell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("comesBackAs");
    // Best-fitting turns these into the separator or the escape character.
    QTest::newRow("fullwidth vertical line") << QString::fromUtf16(u"a\uFF5Cb") << "a?b";
    QTest::newRow("divides") << QString::fromUtf16(u"a\u2223b") << "a?b";
    QTest::newRow("fullwidth reverse solidus") << QString::fromUtf16(u"a\uFF3Cb") << "a?b";
    QTest::newRow("small reverse solidus") << QString::fromUtf16(u"a\uFE68b") << "a?b";
    QTest::newRow("set minus") << QString::fromUtf16(u"a\u2216b") << "a?b";
    // Written as a real backslash, this would load as a line feed followed by eu.
    QTest::newRow("reverse solidus before n") << QString::fromUtf16(u"\uFF3Cneu") << "?neu";
    // A real backslash at the end would escape the separator written after the cell, and the next
    // cell would merge into this one.
    QTest::newRow("reverse solidus at the end") << QString::fromUtf16(u"x\uFF3C") << "x?";
}

// After a save and a load, only the cell holding a character the code page
// lacks may differ; the cells after it stay in their columns.
void TestAddressFile::lookAlikesChangeOnlyTheirOwnCell()
{
    QFETCH(QString, text);
    QFETCH(QString, comesBackAs);
    // Every column is filled, so a cell that splits or merges shows up as a shift in the columns
    // after it.
    const QStringList entry{"1", text, "030 1", "Weg 2", "01.02.1990", "Notiz"};
    auto grid = GridFixture::make({Header, entry, {"2", "Bert"}});
    const auto lossy = AddressFile::lossyCells(*grid);
    QCOMPARE(lossy.size(), size_t(1));
    QCOMPARE(lossy[0].col, 1);
    QCOMPARE(int(lossy[0].reason), int(AddressFile::LossyCell::Character));

    AddressFile::SaveStringGridToFile(*grid, m_path);
    QStringList expected = entry;
    expected[1] = comesBackAs;
    QCOMPARE(GridFixture::rows(*loaded(m_path)),
             (Rows{Header, expected, {"2", "Bert", "", "", "", ""}}));
}

void TestAddressFile::saveWritesEveryRowAndReplacesTheFile()
{
    // The old content is longer than the new, so any of it left behind would show in the
    // comparison. It is also what the .bak file must hold afterwards.
    writeAll(m_path, QByteArray(5000, 'x'));
    auto grid = GridFixture::make({Header, {"1", "Anna"}, {"2", "Bert"}});
    // A row of height 0 must still be written, or saving while rows are hidden would delete their
    // entries.
    grid->setRowHeights(1, 0); // hidden by a search
    AddressFile::SaveStringGridToFile(*grid, m_path);
    QCOMPARE(readAll(m_path), HeaderLine + "1|Anna|||||\r\n2|Bert|||||\r\n");
    // Exactly these two names may remain, so a save must leave no other file beside them.
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{"Ordalis.tamru", "Ordalis.tamru.bak"}));
    QCOMPARE(readAll(m_path + ".bak"), QByteArray(5000, 'x'));
}

void TestAddressFile::lossyCellsAreExactlyTheOnesThatChange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reason"); // -1: comes back unchanged
    const int character = AddressFile::LossyCell::Character;
    const int backslash = AddressFile::LossyCell::Backslash;
    QTest::newRow("plain") << "Anna" << -1;
    QTest::newRow("code page letters") << QString::fromUtf8("Ärger € ß\r\nx|y") << -1;
    QTest::newRow("lone CR and LF") << "a\rb\nc" << -1;
    // Neither \D nor \x is an escape, so the backslashes are written and read as they are.
    QTest::newRow("backslash before other letters") << "C:\\Daten\\x" << -1;
    // This is written as a\\r\nb. The loader takes the second backslash with the r, which leaves
    // the first one and the CR as they were.
    QTest::newRow("backslash before CR") << "a\\\r\nb" << -1;
    // Two backslashes form a pair, so the separator after them still closes the cell.
    QTest::newRow("even backslashes at the end") << "a\\\\" << -1;
    QTest::newRow("letter the code page lacks") << QString::fromUtf8("Łukasz") << character;
    QTest::newRow("end-of-file character") << QString::fromUtf16(u"a\u001a") << character;
    QTest::newRow("emoji") << QString::fromUtf8("😀") << character;
    QTest::newRow("backslash n") << "C:\\neu" << backslash;
    // The second backslash and the r come back as a CR.
    QTest::newRow("backslash r after a backslash") << "a\\\\rb" << backslash;
    // The separator is written with its own backslash, giving a\\|b. The two backslashes pair up,
    // the separator then stands bare, and the cell splits in two.
    QTest::newRow("backslash separator") << "a\\|b" << backslash;
    // Two of the three backslashes pair up and the third escapes the closing separator, which
    // pulls the next cell into this one.
    QTest::newRow("odd backslashes at the end") << "a\\\\\\" << backslash;
}

void TestAddressFile::lossyCellsAreExactlyTheOnesThatChange()
{
    QFETCH(QString, text);
    QFETCH(int, reason);
    // The cell after the tested one is filled because a backslash can damage the neighbour as
    // well.
    auto grid = GridFixture::make({Header, {"1", "Anna", text, "after"}});
    const auto lossy = AddressFile::lossyCells(*grid);
    if (reason < 0) {
        QVERIFY(lossy.empty());
    } else {
        QCOMPARE(lossy.size(), size_t(1));
        QCOMPARE(lossy[0].col, 2);
        QCOMPARE(lossy[0].row, 1);
        QCOMPARE(int(lossy[0].reason), reason);
    }
    // The check must agree with what a save and a load really do.
    AddressFile::SaveStringGridToFile(*grid, m_path);
    auto back = loaded(m_path);
    // Both cells must come back for the save to count as faithful; the result is then held against
    // lossyCells and isFaithful, so all three must agree.
    const bool unchanged = back->Cells(2, 1) == text && back->Cells(3, 1) == "after";
    QCOMPARE(unchanged, reason < 0);
    QCOMPARE(AddressFile::isFaithful(text), reason < 0);
}

void TestAddressFile::hostileFilesLoadAndStayStable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    QByteArray allBytes;
    // Only the bytes before 0x1a count. The LF at 10 splits them into two lines without
    // separators; the second fills only the number column and is dropped, which leaves the one row
    // expected.
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));
    QByteArray hundredMegabytes;
    const QByteArray line = "1|Erika Mustermann|030 123|Hauptstr. 1\\r\\n10115 Berlin|"
                            "01.02.1970|Notiz mit \\| und \xe4\xf6\xfc|\r\n";
    hundredMegabytes.reserve(100 << 20);
    // Only whole lines are added, so dividing the size by the line length gives the exact row
    // count. The first line serves as the header row.
    while (hundredMegabytes.size() + line.size() <= (100 << 20))
        hundredMegabytes.append(line);

    QTest::newRow("one byte") << QByteArray("x") << 1;
    QTest::newRow("every byte value") << allBytes << 1;
    QTest::newRow("a megabyte line") << QByteArray("|N|\r\n1|") + QByteArray(1 << 20, 'a') << 2;
    QTest::newRow("ten thousand separators") << QByteArray("1|a") + QByteArray(10000, '|') << 1;
    // The 20000 backslashes form 10000 pairs, so the separator after them is not escaped.
    QTest::newRow("ten thousand escapes") << QByteArray(20000, '\\') + "|x|" << 1;
    QTest::newRow("a hundred megabytes")
        << hundredMegabytes << int(hundredMegabytes.size() / line.size());
}

// Loading never fails on content, and what a load gives survives a save and
// a second load unchanged.
void TestAddressFile::hostileFilesLoadAndStayStable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    writeAll(m_path, bytes);
    auto first = loaded(m_path);
    QCOMPARE(first->RowCount(), rows);
    AddressFile::SaveStringGridToFile(*first, m_path);
    auto second = loaded(m_path);
    // Equal row counts are checked first, because the loop reads the same rows from both grids.
    QCOMPARE(second->RowCount(), first->RowCount());
    for (int r = 0; r < first->RowCount(); ++r)
        for (int c = 0; c < first->ColCount(); ++c)
            if (first->cellView(c, r) != second->cellView(c, r))
                QFAIL(qPrintable(QStringLiteral("cell %1,%2 changed").arg(c).arg(r)));
}

void TestAddressFile::randomBytesLoadAndStayStable()
{
    // The fixed seed gives the same inputs in each run, so a failure can be repeated.
    QRandomGenerator random(1234);
    const char alphabet[] = "ab|\\rn\r\n\x1a\x80\x81\xe4 ";
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        const int size = int(random.bounded(200));
        for (int i = 0; i < size; ++i)
            bytes.append(alphabet[random.bounded(int(sizeof alphabet) - 1)]);
        writeAll(m_path, bytes);
        auto first = loaded(m_path);
        // Only cells the check passes are promised to come back.
        AddressFile::SaveStringGridToFile(*first, m_path);
        auto second = loaded(m_path);
        // The header and the number column are left out, and the loop ends with the shorter of the
        // two grids.
        for (int r = 1; r < first->RowCount() && r < second->RowCount(); ++r)
            for (int c = 1; c < 6; ++c)
                if (AddressFile::isFaithful(first->cellView(c, r)) &&
                    first->cellView(c, r) != second->cellView(c, r))
                    QFAIL(qPrintable("round trip changed " + QString::fromLatin1(bytes.toHex())));
    }
}

// The loader's one-pass splitter against the definition it replaces, on
// lines built from the characters that matter, for every cell limit.
void TestAddressFile::fastSplitMatchesSplitLineAndReplace()
{
    QRandomGenerator random(2024);
    // One splitter serves all rounds, so text or cells left over from an earlier line would show
    // as a difference.
    LineSplitter splitter;
    for (int round = 0; round < 20000; ++round) {
        const QByteArray line = randomLine(random, 60);
        // Limits run from 1 to 8, on both sides of the six columns a grid has.
        const int maxCells = int(random.bounded(1, 9));
        splitter.splitAndUnescape(line.constData(), line.constData() + line.size(),
                                  AnsiCodec::windows1252(), maxCells);
        // Cells past the limit are dropped, not joined to the last one kept.
        const QStringList expected = referenceCells(line).mid(0, maxCells);
        QStringList got;
        for (int i = 0; i < splitter.count(); ++i)
            got << splitter.cell(i).toString();
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("line %1, at most %2 cells: %3 instead of %4")
                                 .arg(QString::fromLatin1(line.toHex()))
                                 .arg(maxCells)
                                 .arg(got.join(u'/'), expected.join(u'/'))));
        // text() must be the cells' texts end to end, with no separators between them and nothing
        // of the dropped cells.
        QCOMPARE(splitter.text(), got.join(QString()));
    }
}

void TestAddressFile::chunkBoundariesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("rows");
    const QString longText(70, 'w');
    // The expected rows start from UsedRows: alt0 and alt1 survive because the short lines do not
    // reach the last column, while alt2 goes with its row.
    QTest::newRow("CR LF pairs, reused rows") << QByteArray("|N|\r\n1|Anna|\r\n2|Bert|\r\n")
                                              << Rows{{"", "N", "", "", "", "alt0"},
                                                      {"1", "Anna", "", "", "", "alt1"},
                                                      {"2", "Bert", "", "", "", ""}};
    QTest::newRow("escapes") << QByteArray("|N|\r\n1|a\\r\\nb|p\\|q|c\\\\rd|e\\\\|\r\n")
                             << Rows{{"", "N", "", "", "", "alt0"},
                                     {"1", "a\r\nb", "p|q", "c\\\rd", "e\\\\", "alt1"}};
    // The CR between the backslash and the r is dropped first, so the two meet and are read as an
    // escaped CR.
    QTest::newRow("CRs inside lines and escapes")
        << QByteArray("|N|\r\n1|An\rna|a\\\rr|\r\r\n")
        << Rows{{"", "N", "", "", "", "alt0"}, {"1", "Anna", "a\r", "", "", "alt1"}};
    QTest::newRow("Ctrl-Z ends the file")
        << QByteArray("|N|\r\n1|Anna|\r\n2|Bo\x1a|\r\n3|Cleo|\r\n")
        << Rows{{"", "N", "", "", "", "alt0"},
                {"1", "Anna", "", "", "", "alt1"},
                {"2", "Bo", "", "", "", ""}};
    // The header keeps its other cells: the line of CRs did count.
    QTest::newRow("a last line of CRs only")
        << QByteArray("\r\r")
        << Rows{{"", "Kopf", "", "", "", "alt0"}, {"1", "Alt", "", "", "", "alt1"}};
    // The second data row is empty and goes, so the row read as 3 must be renumbered to 2 and keep
    // its long cell.
    QTest::newRow("numbers rewritten after a dropped row")
        << QByteArray("|N|\n1|A|\n2||\n3|C|") + longText.toLatin1() + "|\n"
        << Rows{{"", "N", "", "", "", "alt0"},
                {"1", "A", "", "", "", "alt1"},
                {"2", "C", longText, "", "", ""}};
}

// Lines, CR LF pairs, escapes and the end-of-file byte cut by the reader's
// chunks at every place read the same as in one piece.
void TestAddressFile::chunkBoundariesChangeNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, rows);
    writeAll(m_path, bytes);
    // Sizes from one byte to one more than the file put a chunk's end at each position, and the
    // last ones read it in one go.
    for (int chunk = 1; chunk <= bytes.size() + 1; ++chunk) {
        // A load builds on the rows already in the grid, so each pass needs a fresh one.
        auto grid = GridFixture::make(UsedRows);
        AddressFile::LoadStringGridFromFile(*grid, m_path, size_t(chunk));
        if (GridFixture::rows(*grid) != rows)
            QFAIL(qPrintable(QStringLiteral("chunks of %1 bytes").arg(chunk)));
    }
    // The same load once more with the default chunk size.
    auto grid = GridFixture::make(UsedRows);
    AddressFile::LoadStringGridFromFile(*grid, m_path);
    QCOMPARE(GridFixture::rows(*grid), rows);
}

// Whole loads against the definition: reused rows, cells past the sixth,
// empty rows, numbers that are right or not, line ends of every kind.
void TestAddressFile::randomFilesLoadAsDefined()
{
    QRandomGenerator random(99);
    // CR LF is listed twice to make it more frequent. The end-of-file byte must stay last, because
    // the choice below leaves it out by using a bound of 4 instead of 5.
    const QByteArray lineEnds[] = {"\r\n", "\r\n", "\n", "\r\r\n", "\x1a"};
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes;
        const int lines = int(random.bounded(8));
        for (int i = 0; i < lines; ++i) {
            if (random.bounded(3) != 0)
                bytes += QByteArray::number(i) + '|'; // often the right number
            bytes += randomLine(random, 50);
            // The last line goes without an end about half the time. The end-of-file byte is
            // possible in one draw of twenty and then has a chance of one in five, so about one
            // line end in a hundred cuts the file short.
            if (i + 1 < lines || random.bounded(2) == 0)
                bytes += lineEnds[random.bounded(random.bounded(20) == 0 ? 5 : 4)];
        }
        if (random.bounded(6) == 0)
            bytes += '\r'; // a last line of a CR alone
        writeAll(m_path, bytes);
        // The small sizes cut lines and escapes apart; the last, 4 MiB, is larger than any file
        // built here and reads it in one piece.
        const size_t chunks[] = {1, 2, 3, 7, 16, 64, size_t(1) << 22};
        auto grid = GridFixture::make(UsedRows);
        AddressFile::LoadStringGridFromFile(*grid, m_path, chunks[random.bounded(7)]);
        if (GridFixture::rows(*grid) != referenceLoad(bytes, UsedRows))
            QFAIL(qPrintable("loaded differently: " + QString::fromLatin1(bytes.toHex())));
    }
}

// The writer's block copies against escaping each cell, then encoding it
// character by character.
void TestAddressFile::saveMatchesEscapeThenEncode()
{
    // Escaped, plain, Latin-1, table and missing characters, the end-of-file
    // character, a surrogate pair and a lone surrogate.
    QStringList alphabet;
    for (const char16_t c : std::u16string_view(u"a |\r\n\\r\u00e4\u00ff\u00a0\u0080\u009f\u20ac"
                                                u"\u0141\u001a\u6f22\u007f"))
        alphabet << QString(QChar(c));
    // These are added separately: the view above would end at a NUL, and the emoji has to go in as
    // a whole pair.
    alphabet << QString(QChar(0)) << QString::fromUtf16(u"\U0001F600") << QString(QChar(0xD800));
    QRandomGenerator random(7);
    const AnsiCodec& codec = AnsiCodec::windows1252();
    Rows rows;
    QByteArray expected;
    for (int r = 0; r < 300; ++r) {
        QStringList row;
        for (int c = 0; c < 6; ++c) {
            QString cell;
            // One cell in four may have up to 59 entries, the others up to 11; a length of 0 gives
            // an empty cell.
            const int length = int(random.bounded(random.bounded(4) == 0 ? 60 : 12));
            for (int i = 0; i < length; ++i)
                cell += random.bounded(3) == 0 ? alphabet.at(int(random.bounded(alphabet.size())))
                                               : QStringLiteral("k");
            row << cell;
            // The order of the replacements does not matter, since none of them produces a
            // character that a later one looks for. Backslashes already in the cell stay single,
            // as the format has it.
            QString escaped = cell;
            escaped.replace("|", "\\|").replace("\r", "\\r").replace("\n", "\\n");
            // One byte per UTF-16 unit is enough room for a single-byte code page. encode()
            // returns the end of what it wrote, and a surrogate pair takes one byte for two units,
            // so the rest is cut off.
            QByteArray encoded(escaped.size(), '\0');
            encoded.truncate(codec.encode(escaped, encoded.data()) - encoded.data());
            expected += encoded + '|';
        }
        expected += "\r\n";
        rows << row;
    }
    AddressFile::SaveStringGridToFile(*GridFixture::make(rows), m_path);
    // The bytes are compared without a load, so cells that would not survive a round trip can be
    // part of the input.
    QCOMPARE(readAll(m_path), expected);
}

// The tests need no display, so this main creates only a QCoreApplication.
QTEST_GUILESS_MAIN(TestAddressFile)
#include "tst_addressfile.moc"
