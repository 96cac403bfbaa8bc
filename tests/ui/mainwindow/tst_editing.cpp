/*
 * Drives the main window with mouse clicks and key presses and checks that grid, inline box,
 * editor dialog and status line agree afterwards. init() loads a three-entry file under a fixed
 * clock for each run, and a click on a cell is the usual first step, since it sets SelectedCol and
 * SelectedRow and loads both editors. Grid coordinates are column first, then row, with the header
 * in row 0 and the numbers in column 0; the view's own indexes start one lower and leave out rows
 * hidden by the search. Dialogs that block are closed by a timer started beforehand.
 */
#include "Clock.h"
#include "HintEdit.h"
#include "ImageButton.h"
#include "SynEdit.h"
#include "WindowFixture.h"

#include <QMenu>
#include <QPushButton>

#include <ctime>

namespace {

// The process's local time zone for the length of a scope.
class LocalZone final
{
public:
    // The old value is saved before the body overwrites it. tzset() makes the C library read TZ
    // again; setting the variable alone need not change a zone already in use.
    explicit LocalZone(const QByteArray& zone)
        : m_before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        qputenv("TZ", m_before);
        tzset();
    }
    // A copy would put the old zone back a second time, possibly in the middle of another scope.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    QByteArray m_before;
};

} // namespace

// Selecting cells, the two editors writing back, searching, sorting, adding
// rows and the grid's own controls, on a small address file.
class TestEditing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void selectionWritesTheStatusLine_data();
    void selectionWritesTheStatusLine();
    void ageOnADayWithoutMidnight_data();
    void ageOnADayWithoutMidnight();
    void selectionRunsOnlyForPlainLeftClicks();
    void keyboardMovesSelectTheName();
    void inlineBoxWritesEveryKeystroke();
    void editorDialogWritesCellAndInlineBox();
    void mixedLineBreaksBecomeCrLfOnSelection();
    void doubleClickOpensTheEditorOnTheCell();
    void searchHidesRowsAndDisablesTheInlineBox();
    void sortFromTheInfoDialog();
    void addRowSelectsTheNewRow();
    void fontMenuSetsTheGridFont();
    void lastColumnFollowsTheWindow();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Clock::Fixed> m_now;
    std::unique_ptr<Windows> m_windows;
};

void TestEditing::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath("Ordalis.tamru");
    // The doubled backslashes write the four characters \r\n into a field, while the plain \r\n
    // ends an entry. The names mix upper and lower case for the sort test, and only Bert's note
    // contains Anna for the search test.
    writeFile(path, HeaderLine + "1|Zoe|030|Weg 1\\r\\nBerlin|11.12.1980|\\r\\n\r\n"
                                 "2|adam||||\r\n"
                                 "3|Bert|||24.12.1980|Anna kennt ihn|\r\n");
    // The clock is fixed before the windows exist. The day is Zoe's 45th birthday, and counted in
    // years of 365.25 days the 45 years are complete exactly at six: 45 * 365.25 = 16436.25 days.
    m_now = std::make_unique<Clock::Fixed>(QDateTime(QDate(2025, 12, 11), QTime(6, 0)));
    m_windows = std::make_unique<Windows>(path);
    QVERIFY(m_windows->show());
}

void TestEditing::cleanup()
{
    // The windows go before the clock, so nothing in them sees the real time while they are being
    // destroyed. The folder stays until the next init() replaces it.
    m_windows.reset();
    m_now.reset();
}

void TestEditing::selectionWritesTheStatusLine_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("status");
    QTest::newRow("age") << 1 << "Adressen: 3   <>   Zoe  45  Jahre.";
    QTest::newRow("no date") << 2
                             << "Adressen: 3   <>   adam   - Kein Datum (Beispiel: 01.01.1900)";
    // Bert's birthday on 24.12. is 13 days off, so the plain difference of the years, 45, would be
    // one too many.
    QTest::newRow("birthday still ahead") << 3 << "Adressen: 3   <>   Bert  44  Jahre.";
}

void TestEditing::selectionWritesTheStatusLine()
{
    QFETCH(int, row);
    QFETCH(QString, status);
    TForm1& form = m_windows->main();
    // One click has to do everything checked below: write the status line, remember the cell, load
    // the inline box with the cursor behind the text so that typing appends, and load the editor
    // dialog although it is not open.
    m_windows->click(3, row);
    QCOMPARE(form.statusText(), status);
    QCOMPARE(form.SelectedCol, 3);
    QCOMPARE(form.SelectedRow, row);
    QCOMPARE(form.Edit2->text(), m_windows->grid().Cells(3, row));
    QVERIFY(form.Edit2->isEnabled());
    QVERIFY(form.Edit2->hasFocus());
    QCOMPARE(form.Edit2->cursorPosition(), form.Edit2->text().size());
    QCOMPARE(Form2->editorText(), m_windows->grid().Cells(3, row));
}

void TestEditing::ageOnADayWithoutMidnight_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("age");
    // On each birth date the zone's clock went from 23:59:59 straight to
    // 01:00: local midnight did not exist that day.
    QTest::newRow("Vienna") << QByteArray("Europe/Vienna") << "06.04.1980" << QDate(2025, 4, 6)
                            << 45;
    QTest::newRow("Sao Paulo") << QByteArray("America/Sao_Paulo") << "02.11.1985"
                               << QDate(2025, 11, 2) << 40;
    QTest::newRow("Santiago") << QByteArray("America/Santiago") << "12.10.1980"
                              << QDate(2025, 10, 12) << 45;
    QTest::newRow("Havana") << QByteArray("America/Havana") << "16.03.1980" << QDate(2025, 3, 16)
                            << 45;
    QTest::newRow("Beirut") << QByteArray("Asia/Beirut") << "01.05.1984" << QDate(2025, 5, 1) << 41;
    QTest::newRow("Tehran") << QByteArray("Asia/Tehran") << "22.03.1992" << QDate(2025, 3, 22)
                            << 33;
}

void TestEditing::ageOnADayWithoutMidnight()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, birthday);
    QFETCH(QDate, today);
    QFETCH(int, age);
    // The zone comes first, because the date-times below are made in local time.
    const LocalZone local(zone);
    // Makes sure the zone data really skips this midnight; otherwise the row would pass without
    // testing anything.
    QVERIFY(!QDateTime(QDate::fromString(birthday, "dd.MM.yyyy"), QTime(0, 0)).isValid());
    // Noon leaves room for years of 365.25 days. For Beirut about 14975.5 days have passed against
    // 41 * 365.25 = 14975.25, while at midnight the 41st year would still be incomplete.
    const Clock::Fixed noon(QDateTime(today, QTime(12, 0)));
    m_windows->grid().setCells(4, 1, birthday);
    // The new birthday reaches the status line only through a selection, so the row is clicked
    // after the cell is set.
    m_windows->click(1, 1);
    QCOMPARE(m_windows->main().statusText(),
             "Adressen: 3   <>   Zoe  " + QString::number(age) + "  Jahre.");
}

void TestEditing::selectionRunsOnlyForPlainLeftClicks()
{
    TForm1& form = m_windows->main();
    m_windows->click(1, 1);
    QCOMPARE(form.SelectedRow, 1);

    m_windows->click(2, 3, Qt::RightButton);
    QCOMPARE(form.SelectedRow, 1);
    // Shift extends the view's own selection from row 1 to row 3, but the cell being edited must
    // not move with it.
    m_windows->click(2, 3, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(form.SelectedRow, 1);
    QCOMPARE(form.StringGrid->selectionModel()->selectedRows().size(), 3);

    // The current cell again: the handler runs once more.
    form.Edit2->setText("anders");
    m_windows->click(1, 1);
    // The reload reads the cell, so finding the new text here also shows that the box had written
    // it back.
    QCOMPARE(form.Edit2->text(), QStringLiteral("anders"));
    QCOMPARE(form.SelectedCol, 1);
}

void TestEditing::keyboardMovesSelectTheName()
{
    TForm1& form = m_windows->main();
    m_windows->click(4, 1);
    // The click moved the focus to the inline box, so the grid needs it back before it can receive
    // keys.
    form.StringGrid->setFocus();
    QTest::keyClick(form.StringGrid, Qt::Key_Down);
    QCOMPARE(form.SelectedRow, 2);
    // The click was in column 4, yet a move by keyboard always lands on the name in column 1.
    QCOMPARE(form.SelectedCol, 1);
    QCOMPARE(form.Edit2->text(), QStringLiteral("adam"));
    QCOMPARE(Form2->editorText(), QStringLiteral("adam"));
    // Letters typed on the grid do not jump to a matching row.
    QTest::keyClicks(form.StringGrid, "Z");
    // Z would match Zoe in row 1, so a jump would show as a changed row.
    QCOMPARE(m_windows->grid().Row(), 2);

    // A row hidden by the search can still be reached.
    form.Edit1->setText("Bert");
    // A hidden row keeps its number and its text; only its height becomes 0.
    QCOMPARE(m_windows->grid().RowHeights(2), 0);
    form.StringGrid->setFocus();
    QTest::keyClick(form.StringGrid, Qt::Key_Home);
    // Row 1 is hidden as well, since Zoe does not match the search either.
    QCOMPARE(form.SelectedRow, 1);
    QTest::keyClick(form.StringGrid, Qt::Key_Down);
    QCOMPARE(form.SelectedRow, 2);
    QTest::keyClick(form.StringGrid, Qt::Key_End);
    QCOMPARE(form.SelectedRow, 3);
}

void TestEditing::inlineBoxWritesEveryKeystroke()
{
    TForm1& form = m_windows->main();
    m_windows->click(2, 2);
    int writes = 0;
    // Connected after the click, because selecting a cell can itself write to it when its line
    // breaks are mixed.
    connect(&m_windows->grid(), &QAbstractItemModel::dataChanged, this, [&] { ++writes; });
    QTest::keyClicks(form.Edit2, "0171");
    QCOMPARE(m_windows->grid().Cells(2, 2), QStringLiteral("0171"));
    QCOMPARE(writes, 4);
    QCOMPARE(Form2->editorText(), QString()); // the dialog keeps what it loaded
}

void TestEditing::editorDialogWritesCellAndInlineBox()
{
    TForm1& form = m_windows->main();
    m_windows->click(5, 3);
    QStringList cells;
    connect(&m_windows->grid(), &QAbstractItemModel::dataChanged, this,
            [&] { cells << m_windows->grid().Cells(5, 3); });
    // The dialog is not open here, yet its keystrokes go to the selected cell and on to the inline
    // box. The other direction does not exist, as the test before this one shows.
    Form2->SynEdit1->setFocus();
    QTest::keyClick(Form2->SynEdit1, Qt::Key_End);
    QTest::keyClicks(Form2->SynEdit1, "!?");
    QCOMPARE(cells, (QStringList{"Anna kennt ihn!", "Anna kennt ihn!?"}));
    QCOMPARE(form.Edit2->text(), QStringLiteral("Anna kennt ihn!?"));

    // Ctrl+Z right after a selection empties the editor and the cell.
    m_windows->click(1, 2);
    // Loading a cell's text counts as a step that can be undone, so undo goes back to the empty
    // editor and that empty text is written to the cell. Redo brings the name back the same way.
    QTest::keyClick(Form2->SynEdit1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_windows->grid().Cells(1, 2), QString());
    QCOMPARE(form.Edit2->text(), QString());
    QTest::keyClick(Form2->SynEdit1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_windows->grid().Cells(1, 2), QStringLiteral("adam"));
}

void TestEditing::mixedLineBreaksBecomeCrLfOnSelection()
{
    m_windows->grid().setCells(3, 2, u"a\r\nb\nc");
    m_windows->click(3, 2);
    // The single \n becomes \r\n because the text also contains a \r\n. Text with \n alone, as in
    // the second half, is left untouched.
    QCOMPARE(m_windows->grid().Cells(3, 2), QStringLiteral("a\r\nb\r\nc"));
    m_windows->grid().setCells(3, 2, u"a\nb\nc");
    m_windows->click(3, 2);
    QCOMPARE(m_windows->grid().Cells(3, 2), QStringLiteral("a\nb\nc"));
}

void TestEditing::doubleClickOpensTheEditorOnTheCell()
{
    TForm1& form = m_windows->main();
    int selections = 0;
    connect(form.StringGrid, &StringGridView::cellSelecting, this, [&] { ++selections; });
    bool shownWithCell = false;
    // The double click returns only when the dialog is closed, so the timer that closes it must be
    // running before. What the dialog shows is recorded inside, as it is hidden again afterwards.
    QTimer::singleShot(50, this, [&] {
        shownWithCell = Form2->isVisible() && Form2->editorText() == "Bert";
        Form2->Button1->click();
    });
    // What the window system delivers: a click, then the second press as a
    // double click.
    m_windows->click(1, 3);
    QTest::mouseDClick(form.StringGrid->viewport(), Qt::LeftButton, {},
                       m_windows->cellCentre(1, 3));
    QVERIFY(shownWithCell);
    QVERIFY(!Form2->isVisible());
    // The one selection comes from the first click; the double click only opens the dialog on the
    // text already loaded.
    QCOMPARE(selections, 1);
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Bearbeiten"));
}

void TestEditing::searchHidesRowsAndDisablesTheInlineBox()
{
    TForm1& form = m_windows->main();
    m_windows->click(1, 1);
    QVERIFY(form.Edit2->isEnabled());
    form.Edit1->setText("ANNA");
    QVERIFY(!form.Edit2->isEnabled());
    AddressGrid& grid = m_windows->grid();
    // The search ignores case and looks beyond the name: ANNA is found in Bert's note.
    QCOMPARE((QList<int>{grid.RowHeights(1), grid.RowHeights(2), grid.RowHeights(3)}),
             (QList<int>{0, 0, 35}));
    // Only the row with a height is on the screen, at the top.
    QCOMPARE(form.StringGrid->model()->rowCount(), 1);
    // indexOf() takes grid coordinates, and a hidden row has no index in the view.
    QVERIFY(!form.StringGrid->indexOf(1, 1).isValid());
    QCOMPARE(form.StringGrid->visualRect(form.StringGrid->indexOf(1, 3)).top(), 0);
    QCOMPARE(form.StringGrid->verticalHeader()->sectionSize(0), 35);
    // The status line still counts hidden entries and keeps the last selected one.
    QCOMPARE(form.statusText(), QStringLiteral("Adressen: 3   <>   Zoe  45  Jahre."));
    form.Edit1->clear();
    QCOMPARE(form.StringGrid->model()->rowCount(), 3);
    QCOMPARE(grid.RowHeights(1), 35);
    QCOMPARE(form.StringGrid->horizontalHeader()->height(), 30);
}

void TestEditing::sortFromTheInfoDialog()
{
    TForm1& form = m_windows->main();
    m_windows->click(1, 1);
    bool shown = false;
    // The info dialog blocks the click on the image below, so its button is pressed from a timer.
    QTimer::singleShot(50, this, [&] {
        shown = Form3->isVisible();
        Form3->Button1->click();
    });
    QTest::mouseClick(form.Image2, Qt::LeftButton);
    QVERIFY(shown);
    QVERIFY(!Form3->isVisible());
    // Case is ignored: by character code Zoe would come before adam. The number moves along with
    // its entry, so row 1 now shows 2.
    QCOMPARE(m_windows->grid().Cells(1, 1), QStringLiteral("adam"));
    QCOMPARE(m_windows->grid().Cells(1, 3), QStringLiteral("Zoe"));
    QCOMPARE(m_windows->grid().Cells(0, 1), QStringLiteral("2"));
    // Row 1 holds another entry after the sort, and typing into the box would change adam instead
    // of Zoe.
    QVERIFY(!form.Edit2->isEnabled());
}

void TestEditing::addRowSelectsTheNewRow()
{
    TForm1& form = m_windows->main();
    form.Edit1->setText("Zoe");
    QTest::mouseClick(form.Image1, Qt::LeftButton);
    QCOMPARE(m_windows->grid().RowCount(), 5);
    QCOMPARE(m_windows->grid().Cells(0, 4), QStringLiteral("4"));
    QCOMPARE(form.SelectedRow, 4);
    QCOMPARE(form.SelectedCol, 1);
    QCOMPARE(m_windows->grid().Row(), 4);
    QCOMPARE(form.StringGrid->currentIndex(), form.StringGrid->indexOf(1, 4));
    // Shown despite the search, below the one entry it found.
    QCOMPARE(form.StringGrid->model()->rowCount(), 2);
    QCOMPARE(form.StringGrid->verticalHeader()->sectionSize(1), 35);
    QCOMPARE(form.statusText(),
             QStringLiteral("Adressen: 4   <>      - Kein Datum (Beispiel: 01.01.1900)"));
    // The search had disabled the box; selecting the new row enables it again, so typing fills the
    // new name at once.
    QVERIFY(form.Edit2->isEnabled());
    QTest::keyClicks(form.Edit2, "Neu");
    QCOMPARE(m_windows->grid().Cells(1, 4), QStringLiteral("Neu"));
}

void TestEditing::fontMenuSetsTheGridFont()
{
    TForm1& form = m_windows->main();
    QCOMPARE(form.StringGrid->font().pointSize(), 10);
    QCOMPARE(form.PopupMenu1->actions().size(), 2);
    QCOMPARE(form.N121->text(), QStringLiteral("12"));
    // Triggering the action directly avoids opening the menu, which would block the test.
    form.N121->trigger();
    QCOMPARE(form.StringGrid->font().pointSize(), 12);
    form.N101->trigger();
    QCOMPARE(form.StringGrid->font().pointSize(), 10);
}

void TestEditing::lastColumnFollowsTheWindow()
{
    TForm1& form = m_windows->main();
    AddressGrid& grid = m_windows->grid();
    // The widths of columns 0 to 4, together 780 pixels. The last column gets what the client area
    // has beyond that, less ten.
    const int fixedWidths = 50 + 230 + 170 + 230 + 100;
    const int frame = form.width() - form.StringGrid->clientWidth();

    form.resize(fixedWidths + frame + 300, form.height());
    // The remainder is 300, which gives 300 - 10 = 290. The comparison is retried because the
    // resize may arrive only with later events.
    QTRY_COMPARE(grid.ColWidths(5), 290);
    QCOMPARE(form.StringGrid->columnWidth(4), 290);

    // Between one and ten pixels left: the remainder less ten.
    form.resize(fixedWidths + frame + 4, form.height());
    // 4 - 10 = -6 is stored in the grid as it is, and the view hides the column for it.
    QTRY_COMPARE(grid.ColWidths(5), -6);
    QVERIFY(form.StringGrid->isColumnHidden(4));

    // Nothing left: the width stays as it was.
    form.resize(fixedWidths + frame - 20, form.height());
    // No change is expected, so there is nothing to wait for; the pause gives a wrong one time to
    // appear.
    QTest::qWait(20);
    QCOMPARE(grid.ColWidths(5), -6);
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
