/*
 * Starts the windows on a path in a fresh folder, where the test has put a good file, an odd one
 * or none, and checks what the user sees and what is on the disk afterwards. The file is loaded
 * while the Windows object is constructed, so a ModalAnswer for a load error must exist before it,
 * and show() comes after. Closing first asks whether to save, then, if the load had failed or
 * characters would be lost, asks again, and only then writes; a refusal or a failed write leaves
 * the window open.
 */
#include "Clock.h"
#include "HintEdit.h"
#include "LockHolder.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStatusBar>

#include <sys/stat.h>

// Start-up with and without an address file, the closing question and the
// birthday window.
class TestStartClose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void firstStartShowsTheSample();
    void startLoadsTheFile();
    void fileWithoutEntriesStartsWithOneEmptyRow();
    void startMarksTheCurrentRow_data();
    void startMarksTheCurrentRow();
    void lastColumnAtStart_data();
    void lastColumnAtStart();
    void unreadableFileIsReportedAndNotOverwrittenUnasked();
    void oddFileIsReportedNeitherBlockingNorRead_data();
    void oddFileIsReportedNeitherBlockingNorRead();
    void startRemovesWhatKilledSavesLeft();
    void closeQuestion_data();
    void closeQuestion();
    void lossySaveAsksFirst();
    void failedSaveKeepsTheWindowOpen();
    void birthdayWindow_data();
    void birthdayWindow();

private:
    // Deletes its folder when init() replaces it, so no file or lock is carried over from one data
    // row to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestStartClose::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the name is set here; each test creates the file itself, and a missing one means a
    // first start.
    m_path = m_dir->filePath("Ordalis.tamru");
}

void TestStartClose::firstStartShowsTheSample()
{
    Windows windows(m_path);
    QVERIFY(windows.show());
    TForm1& form = windows.main();
    // The header and one sample entry.
    QCOMPARE(windows.grid().RowCount(), 2);
    QCOMPARE(windows.grid().Cells(0, 1), QStringLiteral("1"));
    QCOMPARE(windows.grid().Cells(1, 1), QStringLiteral("Vorname Nachname..."));
    QCOMPARE(form.StringGrid->model()->headerData(0, Qt::Horizontal).toString(), "Name");
    QCOMPARE(form.statusText(), QString());
    // Without a loaded file there are no birthdays to check, so the timer is not started.
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(!form.Panel3->isVisible());
    QVERIFY(!form.Edit2->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("Ordalis"));
    // The editor dialog's start wrote its empty text into the header's
    // number cell, which nothing shows.
    QCOMPARE(windows.grid().Cells(0, 0), QString());
    // Starting alone must not write the sample to the disk.
    QVERIFY(!QFile::exists(m_path));
}

void TestStartClose::startLoadsTheFile()
{
    // Entry 8 has no text and is dropped, and the rest are numbered afresh in file order: Anna 1,
    // Bert 2, Cleo 3, although the file has 7, 9 and 4.
    writeFile(m_path, HeaderLine + "7|Anna|||||\r\n8||||||\r\n9|Bert|||||\r\n4|Cleo|||||\r\n");
    Windows windows(m_path);
    QVERIFY(windows.show());
    TForm1& form = windows.main();
    QCOMPARE(form.statusText(), QStringLiteral("Adressen: 3"));
    QCOMPARE(windows.grid().Cells(1, 2), QStringLiteral("Bert"));
    QCOMPARE(windows.grid().Cells(0, 3), QStringLiteral("3"));
    QCOMPARE(windows.grid().FixedRows(), 1);
    QVERIFY(form.Timer1->isActive());
    QVERIFY(!form.Panel3->isVisible());
    QCOMPARE(form.StringGrid->horizontalHeader()->height(), 30);
    // Section 0 of the view is row 1 of the grid, and the header's width is that of the number
    // column.
    QCOMPARE(form.StringGrid->verticalHeader()->sectionSize(0), 35);
    QCOMPARE(form.StringGrid->verticalHeader()->width(), 50);
}

void TestStartClose::fileWithoutEntriesStartsWithOneEmptyRow()
{
    writeFile(m_path, HeaderLine + "1||||||\r\n");
    // Created before the load, so that an error box would be noticed and closed instead of
    // blocking the test.
    ModalAnswer error("ErrorBox", "OK");
    Windows windows(m_path);
    QVERIFY(windows.show());
    QVERIFY(!error.seen());
    // Dropping the empty entry would leave nothing below the header, so one empty row remains. It
    // counts as an address and can be selected.
    QCOMPARE(windows.grid().RowCount(), 2);
    QCOMPARE(windows.grid().FixedRows(), 1);
    QCOMPARE(windows.main().statusText(), QStringLiteral("Adressen: 1"));
    QVERIFY(!windows.main().Panel3->isVisible());
    windows.click(1, 1);
    QCOMPARE(windows.main().SelectedRow, 1);
}

namespace {

// Builds count lines such as "1|Name 1|||||", numbered from 1, for a file whose header the caller
// puts in front.
QByteArray entries(int count)
{
    QByteArray rows;
    for (int i = 1; i <= count; ++i)
        rows += QByteArray::number(i) + "|Name " + QByteArray::number(i) + "|||||\r\n";
    return rows;
}

// The last column's width by the resize rule, from what the screen shows:
// the grid spans the window without a frame; a vertical scroll bar, when
// shown, is not part of its client area.
int lastColumnByTheRule(const TForm1& form)
{
    const QScrollBar* bar = form.StringGrid->verticalScrollBar();
    const int client = form.StringGrid->width() - (bar->isVisible() ? bar->width() : 0);
    // With the window 900 pixels wide and no scroll bar this gives 900 - 780 - 10 = 110.
    return client - (50 + 230 + 170 + 230 + 100) - 10;
}

} // namespace

void TestStartClose::startMarksTheCurrentRow_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::newRow("first start") << false;
    QTest::newRow("loaded") << true;
}

// Row 1 is the grid's current row after every start, and drawn as such.
void TestStartClose::startMarksTheCurrentRow()
{
    QFETCH(bool, withFile);
    if (withFile)
        writeFile(m_path, HeaderLine + entries(3));
    Windows windows(m_path);
    QVERIFY(windows.show());
    QCOMPARE(windows.grid().Row(), 1);
    const StringGridView& view = *windows.main().StringGrid;
    // The view does not count the header, so grid row 1 is its row 0.
    QCOMPARE(view.currentIndex().row(), 0);
    QVERIFY(view.selectionModel()->isRowSelected(0));
    QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
}

void TestStartClose::lastColumnAtStart_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("scrollBar");
    QTest::newRow("first start") << 0 << false;
    QTest::newRow("few entries") << 3 << false;
    // At 35 pixels each, 30 entries need 1050 pixels, more than the window shows.
    QTest::newRow("entries beyond the window") << 30 << true;
}

// The last column follows the grid's client width from the first show on,
// and again when the scroll bar comes or goes.
void TestStartClose::lastColumnAtStart()
{
    QFETCH(int, rows);
    QFETCH(bool, scrollBar);
    if (rows > 0)
        writeFile(m_path, HeaderLine + entries(rows));
    Windows windows(m_path);
    QVERIFY(windows.show());
    TForm1& form = windows.main();
    // The expected width is computed from the grid's real size, so the start width is pinned here.
    QCOMPARE(form.width(), 900);
    QCOMPARE(form.StringGrid->verticalScrollBar()->isVisible(), scrollBar);
    QCOMPARE(windows.grid().ColWidths(5), lastColumnByTheRule(form));
    QCOMPARE(form.StringGrid->columnWidth(4), windows.grid().ColWidths(5));

    // A search that leaves one row takes the scroll bar away; clearing it
    // brings it back.
    form.Edit1->setText(rows > 0 ? "Name 1" : "Vorname");
    // Hiding rows, dropping the bar and resizing the column follow one another through events, so
    // these checks are retried.
    QTRY_VERIFY(!form.StringGrid->verticalScrollBar()->isVisible());
    QTRY_COMPARE(windows.grid().ColWidths(5), lastColumnByTheRule(form));
    form.Edit1->clear();
    QTRY_COMPARE(form.StringGrid->verticalScrollBar()->isVisible(), scrollBar);
    QTRY_COMPARE(windows.grid().ColWidths(5), lastColumnByTheRule(form));
    QCOMPARE(form.StringGrid->columnWidth(4), windows.grid().ColWidths(5));
}

// A second copy of the program holding the file makes the load fail: the
// grid then lacks the file's entries, and saving must not silently replace
// the file.
void TestStartClose::unreadableFileIsReportedAndNotOverwrittenUnasked()
{
    const QByteArray content = HeaderLine + "1|Anna|||||\r\n";
    writeFile(m_path, content);
    // Holds an exclusive lock on the file in place of the second copy. locked() is checked, as
    // without the lock the load would succeed and the test would prove nothing.
    auto holder = std::make_unique<LockHolder>(m_path, LOCK_EX);
    QVERIFY(holder->locked());
    auto error = std::make_unique<ModalAnswer>("ErrorBox", "OK");
    Windows windows(m_path);
    // The lock is released once the load has failed, so that what happens at closing depends on
    // the answers alone.
    holder.reset();
    QVERIFY(error->seen());
    QCOMPARE(error->caption(), QStringLiteral("tst_startclose"));
    QCOMPARE(error->text(), QStringLiteral("E/A-Fehler 32."));
    QVERIFY(windows.main().loadFailed());
    QVERIFY(windows.show());
    // The banner stays after a failed load, whereas a successful one hides it.
    QVERIFY(windows.main().Panel3->isVisible());
    QVERIFY(!windows.main().Timer1->isActive());

    {
        // Both answers exist before close(), because the second question follows the first within
        // the same call. The block ends them, so the pair further down can answer the same two
        // questions differently.
        ModalAnswer save("SaveQuestion", "&Ja");
        ModalAnswer overwrite("FailedLoadQuestion", "&Zurück");
        QVERIFY(!windows.main().close());
        QVERIFY(save.seen());
        QVERIFY(overwrite.seen());
        QVERIFY(overwrite.text().contains(m_path));
    }
    QVERIFY(windows.main().isVisible());
    // Going back at the second question must leave the file as it was, byte for byte.
    QCOMPARE(readFile(m_path), content);

    ModalAnswer save("SaveQuestion", "&Ja");
    ModalAnswer overwrite("FailedLoadQuestion", QString::fromUtf8("&Überschreiben"));
    QVERIFY(windows.main().close());
    QVERIFY(overwrite.seen());
    // The grid never received Anna, so the overwritten file cannot equal the old one.
    QVERIFY(readFile(m_path) != content);
}

// Opening a named pipe for reading would wait for a writer forever.
void TestStartClose::oddFileIsReportedNeitherBlockingNorRead_data()
{
    QTest::addColumn<bool>("pipe"); // else a circle of symbolic links
    QTest::newRow("pipe") << true;
    QTest::newRow("symbolic link loop") << false;
}

void TestStartClose::oddFileIsReportedNeitherBlockingNorRead()
{
    QFETCH(bool, pipe);
    if (pipe) {
        QCOMPARE(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
    } else {
        // The path points to Kreis and Kreis points back to the path. The targets are relative and
        // resolve inside the folder.
        QVERIFY(QFile::link("Kreis", m_path));
        QVERIFY(QFile::link("Ordalis.tamru", m_dir->filePath("Kreis")));
    }
    ModalAnswer error("ErrorBox", "OK");
    Windows windows(m_path);
    QVERIFY(error.seen());
    // Both kinds get the same message as a save into a folder that does not exist.
    QCOMPARE(error.text(), QString::fromUtf8("Ungültiger Dateiname."));
    QVERIFY(windows.main().loadFailed());
    QVERIFY(windows.show());
    QVERIFY(!windows.main().Timer1->isActive());
}

// Hidden copies that killed saves left are removed at start; the copy of a
// save that another running copy is writing, and the user's own files,
// stay.
void TestStartClose::startRemovesWhatKilledSavesLeft()
{
    const QByteArray content = HeaderLine + "1|Anna|||||\r\n";
    writeFile(m_path, content);
    // A leftover has .tmp- or .bak- and six characters behind the file's name.
    const QStringList left{".Ordalis.tamru.tmp-k1ll3d", ".Ordalis.tamru.bak-Sp4r3x"};
    // Each name stays for a different reason: the first fits the pattern but is locked, the second
    // has a longer ending, and the third has neither mark.
    const QStringList kept{".Ordalis.tamru.tmp-runnin", ".Ordalis.tamru.tmp-notizen.txt",
                           ".Ordalis.tamru.meins"};
    for (const QString& name : left + kept)
        writeFile(m_dir->filePath(name), content);
    // Must be held while the Windows object is constructed, since the lock is what tells a running
    // save from a dead one.
    LockHolder running(m_dir->filePath(kept.first()), LOCK_EX);
    QVERIFY(running.locked());

    Windows windows(m_path);
    QVERIFY(windows.show());
    QStringList expected = kept + QStringList{"Ordalis.tamru"};
    expected.sort();
    // Names with a leading dot are listed only with the Hidden flag. The folder must hold exactly
    // these files, so one removed too many shows as well.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), expected);
    QCOMPARE(windows.grid().Cells(1, 1), QStringLiteral("Anna"));
}

void TestStartClose::closeQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saves");
    QTest::newRow("Ja saves and closes") << "&Ja" << true << true;
    QTest::newRow("Nein closes without saving") << "&Nein" << true << false;
    QTest::newRow("Abbrechen stays") << "Abbrechen" << false << false;
}

void TestStartClose::closeQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saves);
    const QByteArray before = HeaderLine + "1|Anna|||||\r\n";
    writeFile(m_path, before);
    Windows windows(m_path);
    QVERIFY(windows.show());
    // Ä is one byte in Latin-1, 0xC4, which the comparison of the saved file relies on.
    windows.grid().setCells(1, 1, u"Anna Ärger");

    ModalAnswer question("SaveQuestion", answer);
    QCOMPARE(windows.main().close(), closes);
    QVERIFY(question.seen());
    QCOMPARE(question.caption(), QStringLiteral("Bestätigen"));
    QCOMPARE(question.text(), QStringLiteral("Ordalis speichern?"));
    QCOMPARE(question.buttons(), (QStringList{"&Ja", "&Nein", "Abbrechen"}));
    QCOMPARE(readFile(m_path), saves ? HeaderLine + "1|Anna \xc4rger|||||\r\n" : before);
    // After closing, the window is hidden and isVisible() would be false for its children too, so
    // the banner is asked with isVisibleTo().
    QCOMPARE(windows.main().isVisible(), !closes);
    // The banner tells what is happening while the window closes.
    QCOMPARE(windows.main().Panel3->isVisibleTo(&windows.main()), closes);
    // The text is the same for all three answers, even when nothing was saved.
    QCOMPARE(windows.main().Panel3->text(), QStringLiteral("Speichern: ") + m_path);
}

void TestStartClose::lossySaveAsksFirst()
{
    writeFile(m_path, HeaderLine + "1|Anna|||||\r\n");
    Windows windows(m_path);
    QVERIFY(windows.show());
    // Ł and ź do not exist in Latin-1, while ó does.
    windows.grid().setCells(3, 1, QString::fromUtf8("Łódź"));
    {
        ModalAnswer save("SaveQuestion", "&Ja");
        // Asked only after the first question was answered with Ja, and before anything is
        // written.
        ModalAnswer lossy("LossyQuestion", "&Zurück");
        QVERIFY(!windows.main().close());
        QVERIFY(lossy.seen());
        // The question names the entry by number and name, and the column by its title.
        QVERIFY(lossy.text().contains("Eintrag 1 (Anna), Adresse"));
    }
    QCOMPARE(readFile(m_path), HeaderLine + "1|Anna|||||\r\n");
    // Going back hides the banner again; after a failed write it stays.
    QVERIFY(!windows.main().Panel3->isVisible());

    ModalAnswer save("SaveQuestion", "&Ja");
    ModalAnswer lossy("LossyQuestion", "Trotzdem &speichern");
    QVERIFY(windows.main().close());
    // Ł becomes L and ź becomes z, while ó is kept as 0xF3. The literal is split because d is a
    // hexadecimal digit and would otherwise be read as part of the escape.
    QCOMPARE(readFile(m_path), HeaderLine + "1|Anna||L\xf3"
                                            "dz|||\r\n");
}

void TestStartClose::failedSaveKeepsTheWindowOpen()
{
    QVERIFY(QDir(m_dir->path()).mkdir("Ordalis.tamru.d"));
    // The folder fehlt is never created. The start treats this as a missing file and reports
    // nothing; only the save fails.
    const QString inMissingFolder = m_dir->filePath("fehlt/Ordalis.tamru");
    Windows windows(inMissingFolder);
    QVERIFY(windows.show());
    // No cell was changed here, and closing asks all the same.
    ModalAnswer save("SaveQuestion", "&Ja");
    ModalAnswer error("ErrorBox", "OK");
    QVERIFY(!windows.main().close());
    QVERIFY(error.seen());
    QCOMPARE(error.text(), QString::fromUtf8("Ungültiger Dateiname."));
    QVERIFY(windows.main().isVisible());
    QVERIFY(windows.main().Panel3->isVisible());
}

void TestStartClose::birthdayWindow_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QStringList>("lines");
    // At 9:30 Anna has about 16801.4 days against 46 * 365.25 = 16801.5, so she is still 45. The
    // year 00 is read as 2000: Dora has about 9496.4 days against 26 * 365.25 = 9496.5, which
    // gives 25. Bert's birthday is tomorrow, and Cleo's text is no date and is passed over.
    QTest::newRow("two today, one not, one no date")
        << QByteArray("1|Anna|||14.12.1980||\r\n2|Bert|||15.12.1980||\r\n"
                      "3|Cleo|||irgendwann||\r\n4|Dora|||14.12.00||\r\n")
        // Years of 365.25 days: at midnight of the birthday a year is not
        // quite complete yet when fewer leap days lie in between.
        << QStringList{"Anna * 45 Jahre.", "Dora * 25 Jahre."};
    QTest::newRow("nobody today") << QByteArray("1|Bert|||15.12.1980||\r\n") << QStringList{};
}

void TestStartClose::birthdayWindow()
{
    QFETCH(QByteArray, rows);
    QFETCH(QStringList, lines);
    // Declared before the windows and so destroyed after them; the timer's check needs the fixed
    // day.
    Clock::Fixed now(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    writeFile(m_path, HeaderLine + rows);
    Windows windows(m_path);
    QVERIFY(windows.show());
    QVERIFY(windows.main().Timer1->isActive());
    QCOMPARE(windows.main().Timer1->interval(), 1000);
    // The timer fires after a second and stops once the check is done, so its end is the sign that
    // the list is complete.
    QTRY_VERIFY_WITH_TIMEOUT(!windows.main().Timer1->isActive(), 3000);
    QStringList shown;
    for (int i = 0; i < Form4->ListBox1->count(); ++i)
        shown << Form4->ListBox1->item(i)->text();
    QCOMPARE(shown, lines);
    // With nobody to congratulate the window is not shown at all.
    QCOMPARE(Form4->isVisible(), !lines.isEmpty());
    QVERIFY(Form4->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Form4->windowTitle(), QStringLiteral("HAPPY BIRTHDAY"));
}

QTEST_MAIN(TestStartClose)
#include "tst_startclose.moc"
