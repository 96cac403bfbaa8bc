#include "Contact.h"
#include "ContactsClipboard.h"
#include "ContactsImport.h"
#include "HintEdit.h"
#include "RecoveryRecord.h"
#include "VisibleRows.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// As a user types it: selectFile() leaves the name box alone while that box
// has the focus, which depends on whether the dialog became active in time.
void typeFileName(QFileDialog& dialog, const QString& path)
{
    // This is the object name inside Qt's own file dialog; a native dialog has no such child,
    // which is why ctrlIOpensTheImportDialog() also checks that the native one is off.
    auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
    QVERIFY(name);
    name->setText(path);
}

// Zoe's card is already in the book (same name and number); Ute's is new.
const QByteArray TwoCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoe\r\nTEL:030\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ute Öztürk\r\nTEL:089 1\r\n"
                            "BDAY:1990-05-06\r\nEND:VCARD\r\n";

} // namespace

// Contacts into and out of the main window: the question before an import,
// what "Importieren" and "Abbrechen" do to the table, the grid's copy and
// paste, and the edit box keeping its own.
class TestContactsImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void questionTellsWhatEachFileHolds_data();
    void questionTellsWhatEachFileHolds();
    void cancelChangesNothing();
    void importAppendsNumberedRows_data();
    void importAppendsNumberedRows();
    void droppedFileIsImported();
    void ctrlIOpensTheImportDialog();
    void importSurvivesACrash();
    void readingShowsProgressAndCancels();
    void importAskedWhileReadingWaitsItsTurn();
    void copyPutsThreeFormsOnTheClipboard();
    void pasteImportsCards();
    void editBoxKeepsItsCopyAndPaste();
    void exportWritesTheSelectedRows_data();
    void exportWritesTheSelectedRows();
    void editBoxKeepsCtrlE();
    void copiedTextHoldsNoFormula();

private:
    QString contactFile(const QString& name, const QByteArray& bytes);
    // Lines no card is made of, enough to take a good part of a second.
    QString junkFile();
    ContactsImport& imports() const;
    // Reads the files as the window does and waits for the import's end;
    // returns the entries added.
    int importFiles(const QStringList& paths);
    QString statusLine() const;
    void focusGrid();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Windows> m_windows;
    QString m_addressFile;
    QByteArray m_original;
};

void TestContactsImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_addressFile = m_dir->filePath(u"Ordalis.tamru"_s);
    // The doubled backslashes put the characters \r\n into the file, not a real break, so the
    // address stays on one line of it. The copy test relies on this entry having a two-line
    // address. The bytes are kept to prove later that an import leaves the file as it was.
    m_original = HeaderLine + "1|Zoe|030|Weg 1\\r\\nBerlin|11.12.1980||\r\n"
                              "2|Bert|||24.12.1980|Anna kennt ihn|\r\n";
    writeFile(m_addressFile, m_original);
    m_windows = std::make_unique<Windows>(m_addressFile);
    QVERIFY(m_windows->show());
}

void TestContactsImport::cleanup()
{
    // The windows go first, because they work on a file in the folder that the next line deletes.
    m_windows.reset();
    m_dir.reset();
}

QString TestContactsImport::contactFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // QVERIFY returns without a value and so cannot be used in a function that returns one; an
    // empty path reports the failure instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QString TestContactsImport::junkFile()
{
    const QString path = m_dir->filePath(u"junk.vcf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Two bytes times 2^19 make a block of 1 MiB; written 96 times that is 96 MiB in about 50
    // million lines. The tests that cancel a running import need the reading to last until they
    // have looked at it, so a much smaller file could make them fail.
    const QByteArray block = QByteArray("a\n").repeated(1 << 19);
    for (int i = 0; i < 96; ++i)
        file.write(block);
    return path;
}

ContactsImport& TestContactsImport::imports() const
{
    // Looked up anew for each call, because importSurvivesACrash() replaces the windows and a kept
    // pointer would dangle.
    auto* imports = m_windows->main().findChild<ContactsImport*>();
    Q_ASSERT(imports);
    return *imports;
}

int TestContactsImport::importFiles(const QStringList& paths)
{
    // Connected before the import starts, so that no signal is missed. wait() counts only signals
    // that arrive while it runs, so this helper relies on the import ending from the event loop
    // and not inside files(). The question is opened and answered during that same wait.
    QSignalSpy ended(&imports(), &ContactsImport::finished);
    imports().files(paths);
    if (!ended.wait(20000))
        return -1;
    return ended.constFirst().constFirst().toInt();
}

QString TestContactsImport::statusLine() const
{
    return m_windows->main().StatusBar1->findChild<QLabel*>(u"SimpleText"_s)->text();
}

void TestContactsImport::focusGrid()
{
    TForm1& form = m_windows->main();
    form.activateWindow();
    // The window system activates a window some time after the request, and a widget has the
    // keyboard focus only in the active window. Without both waits the following key press could
    // come too early.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.StringGrid->setFocus();
    QTRY_VERIFY(form.StringGrid->hasFocus());
}

void TestContactsImport::questionTellsWhatEachFileHolds_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    // Zoe matches an entry in the table and Ute does not, so the two cards split into one new and
    // one known.
    QTest::newRow("new and known")
        << u"zwei.vcf"_s << TwoCards
        << QStringList{u"„zwei.vcf“:"_s, u"2 Kontakte gefunden, 1 neu, 1 bereits vorhanden"_s};
    QTest::newRow("photo, broken line, foreign letters")
        << u"foto.vcf"_s
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Łukasz Ŝ\r\n"
                      "this line has no colon\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\nEND:VCARD\r\n")
        << QStringList{u"1 Kontakt gefunden, 1 neu, 0 bereits vorhanden"_s,
                       u"1 Kontakt enthält Zeichen, die die Adressdatei nicht speichern kann"_s,
                       u"Übersprungen: 1 Foto oder andere Binärdaten"_s,
                       u"Übersprungen: 1 unlesbare Zeile (Zeile 4)"_s};
    // The header line is not counted as a contact, and rows with fewer fields than the header are
    // accepted: both have two of the five.
    QTest::newRow("csv list") << u"liste.csv"_s
                              << QByteArray("\"Name\";\"Telefon\";\"Adresse\";\"Geburtstag\";"
                                            "\"info\"\r\n\"Bert\";\"\"\r\n\"Kai\";\"040\"\r\n")
                              << QStringList{u"2 Kontakte gefunden"_s};
    // A file that is no address list still brings up the question, with the reason as its text,
    // and must offer the same buttons as the others.
    QTest::newRow("unreadable") << u"kaputt.csv"_s << QByteArray("\x01\x02")
                                << QStringList{u"„kaputt.csv“ ist keine Adressliste"_s};
}

void TestContactsImport::questionTellsWhatEachFileHolds()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);

    const QString path = contactFile(fileName, bytes);
    ModalAnswer answer(u"ImportQuestion"_s, u"Abbrechen"_s);
    // The returned count is not looked at here; the test is about what the dialog said, which the
    // answer object has kept.
    importFiles({path});
    QVERIFY(answer.seen());
    QCOMPARE(answer.caption(), u"Ordalis"_s);
    for (const QString& line : std::as_const(lines))
        QVERIFY2(answer.text().contains(line), qPrintable(answer.text()));
    // The check box turns up among the buttons because QCheckBox is a QAbstractButton too, and
    // those are what ModalAnswer collects.
    QVERIFY(answer.buttons().contains(u"Auch vorhandene Einträge übernehmen"_s));
    QCOMPARE(answer.defaultButton(), u"Importieren"_s);
    QCOMPARE(answer.escapeButton(), u"Abbrechen"_s);
}

void TestContactsImport::cancelChangesNothing()
{
    AddressGrid& grid = m_windows->grid();
    // Taken before the import, since cancelling has to leave even the status line as it was.
    const QString status = statusLine();
    ModalAnswer answer(u"ImportQuestion"_s, u"Abbrechen"_s);
    // Cancelling the question ends the import with the same signal as a success, carrying 0; a
    // missing signal would give -1.
    QCOMPARE(importFiles({contactFile(u"a.vcf"_s, TwoCards)}), 0);
    QVERIFY(answer.seen());
    QCOMPARE(grid.RowCount(), 3);
    QCOMPARE(grid.Cells(1, 2), u"Bert"_s);
    QCOMPARE(statusLine(), status);
    QCOMPARE(readFile(m_addressFile), m_original);
}

void TestContactsImport::importAppendsNumberedRows_data()
{
    QTest::addColumn<bool>("withDuplicates");
    QTest::addColumn<QStringList>("names");

    // The flag is the state of the check box in the question. Unticked, only Ute is added; ticked,
    // Zoe is added a second time, and the two come in the order of the cards.
    QTest::newRow("new only") << false << QStringList{u"Ute Öztürk"_s};
    QTest::newRow("with those already there") << true << QStringList{u"Zoe"_s, u"Ute Öztürk"_s};
}

void TestContactsImport::importAppendsNumberedRows()
{
    QFETCH(bool, withDuplicates);
    QFETCH(QStringList, names);

    AddressGrid& grid = m_windows->grid();
    ModalAnswer answer(u"ImportQuestion"_s, u"Importieren"_s, [withDuplicates] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box && box->checkBox());
        // The box has to start unticked, so that duplicates come in only when the user asks for
        // them. A failed check in here leaves just the lambda, after which the dialog is still
        // answered.
        QVERIFY(!box->checkBox()->isChecked());
        box->checkBox()->setChecked(withDuplicates);
    });
    const int added = importFiles({contactFile(u"a.vcf"_s, TwoCards)});
    QVERIFY(answer.seen());
    QCOMPARE(added, names.size());
    QCOMPARE(grid.RowCount(), 3 + names.size());
    for (int i = 0; i < names.size(); ++i) {
        // Numbering goes on from the rows already there: with two entries present, the first new
        // row is grid row 3 and its number cell reads "3", the next one "4".
        QCOMPARE(grid.Cells(0, 3 + i), QString::number(3 + i));
        QCOMPARE(grid.Cells(1, 3 + i), names[i]);
    }
    // Ute's card is the last in both cases, so the last row has her birthday, turned from
    // 1990-05-06 in the card into the table's 06.05.1990.
    QCOMPARE(grid.Cells(4, grid.RowCount() - 1), u"06.05.1990"_s);
    // The current row is the first imported one, not the last: 3 for one new entry and 3 for two.
    QCOMPARE(grid.Row(), 3);
    QCOMPARE(statusLine(),
             QString::number(names.size()) +
                 (names.size() == 1 ? u" Eintrag importiert"_s : u" Einträge importiert"_s));
    // Imported, not saved: the file waits for the question at closing.
    QCOMPARE(readFile(m_addressFile), m_original);
}

void TestContactsImport::droppedFileIsImported()
{
    // Drag and drop events only point to their data and do not own it, so the test keeps it alive
    // past both events and deletes it itself.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(contactFile(u"a.vcf"_s, TwoCards))});
    ModalAnswer answer(u"ImportQuestion"_s, u"Importieren"_s);
    TForm1& form = m_windows->main();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    // In a real drag the drop is delivered only if the enter event was accepted. sendEvent() would
    // deliver it regardless, so the acceptance is checked separately.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    // The drop event returns before the question has come; this check keeps the event loop running
    // until it was answered.
    QTRY_VERIFY(answer.seen());
    QCOMPARE(m_windows->grid().RowCount(), 4);
    QCOMPARE(m_windows->grid().Cells(1, 3), u"Ute Öztürk"_s);
    delete data;
}

void TestContactsImport::ctrlIOpensTheImportDialog()
{
    const QString card = contactFile(u"a.vcf"_s, TwoCards);
    // Two answers wait at the same time, one for the file dialog and one for the question that
    // follows; each reacts to its own object name. The lambda runs while the file dialog is open
    // and fills in the path before "Öffnen" is pressed.
    ModalAnswer dialog(u"ImportDialog"_s, u"Öffnen"_s, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(files);
        QCOMPARE(files->windowTitle(), u"Kontakte importieren"_s);
        QCOMPARE(files->nameFilters().value(0), u"Kontakte (*.vcf *.vcard *.csv)"_s);
        QVERIFY(files->testOption(QFileDialog::DontUseNativeDialog));
        files->setDirectory(m_dir->path());
        typeFileName(*files, card);
    });
    ModalAnswer question(u"ImportQuestion"_s, u"Importieren"_s);
    focusGrid();
    QTest::keyClick(m_windows->main().StringGrid, Qt::Key_I, Qt::ControlModifier);
    // The question comes after the file has been read, so it needs waiting for; by then the file
    // dialog must have been answered already.
    QTRY_VERIFY(question.seen());
    QVERIFY(dialog.seen());
    QCOMPARE(m_windows->grid().RowCount(), 4);
}

void TestContactsImport::importSurvivesACrash()
{
    {
        ModalAnswer answer(u"ImportQuestion"_s, u"Importieren"_s);
        importFiles({contactFile(u"a.vcf"_s, TwoCards)});
        QVERIFY(answer.seen());
        // The recovery record is written with a delay. Waiting 200 ms longer than that makes sure
        // the imported row is in it before the windows go; without the wait there might be nothing
        // to restore.
        QTest::qWait(RecoveryRecord::FlushDelayMs + 200);
    }
    // Ended without closing, as a crash ends it.
    m_windows.reset();
    QCOMPARE(readFile(m_addressFile), m_original);

    // Set up before the new windows exist, because the question belongs to opening an address file
    // that has a recovery record. The ampersand is part of the button's text and has to be given.
    ModalAnswer restore(u"RecoveryQuestion"_s, u"&Wiederherstellen"_s);
    m_windows = std::make_unique<Windows>(m_addressFile);
    QVERIFY(m_windows->show());
    QTRY_VERIFY(restore.seen());
    QCOMPARE(m_windows->grid().RowCount(), 4);
    // The restored row has its number, name and converted birthday again, although the address
    // file holds only the two old entries.
    QCOMPARE(m_windows->grid().Cells(0, 3), u"3"_s);
    QCOMPARE(m_windows->grid().Cells(1, 3), u"Ute Öztürk"_s);
    QCOMPARE(m_windows->grid().Cells(4, 3), u"06.05.1990"_s);
}

void TestContactsImport::readingShowsProgressAndCancels()
{
    TForm1& form = m_windows->main();
    const QString status = statusLine();
    ModalAnswer question(u"ImportQuestion"_s, u"Importieren"_s);
    QSignalSpy ended(&imports(), &ContactsImport::finished);
    // The window's own timer goes on while the file is read.
    int ticks = 0;
    QTimer tick;
    // reading() counts as 1 while a file is being read and as 0 otherwise, so the sum grows only
    // when the main thread handles timers during the reading. The counter is declared before the
    // timer and so outlives the connection that refers to it.
    connect(&tick, &QTimer::timeout, [&] { ticks += imports().reading(); });
    tick.start(10);

    imports().files({junkFile()});
    // No event has been handled since the call, so the state, the panel and its button have to be
    // set by the time files() returns.
    QVERIFY(imports().reading());
    QVERIFY(form.Panel3->isVisible());
    QVERIFY2(form.Panel3->text().startsWith(u"Kontakte importieren: „junk.vcf“ … "_s),
             qPrintable(form.Panel3->text()));
    auto* cancel = form.Panel3->findChild<QPushButton*>(u"ImportCancel"_s);
    QVERIFY(cancel && cancel->isVisible());
    QCOMPARE(cancel->text(), u"Abbrechen"_s);
    // Waits until some of the file is done, so that the cancelling below hits a reading in
    // progress and not one that has barely begun.
    QTRY_VERIFY2(!form.Panel3->text().endsWith(u" 0 %"_s), qPrintable(form.Panel3->text()));
    QVERIFY(imports().reading());
    // At one tick per 10 ms, three ticks show that the event loop went on running while the file
    // was read.
    QVERIFY(ticks >= 3);

    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.constFirst().constFirst().toInt(), 0);
    // An answer was waiting the whole time, so this shows that a cancelled reading ends without
    // asking about what it had found so far.
    QVERIFY(!question.seen());
    QVERIFY(!form.Panel3->isVisible());
    QVERIFY(!cancel->isVisible());
    QCOMPARE(statusLine(), u"Import abgebrochen"_s);
    QVERIFY(status != statusLine());
    QCOMPARE(m_windows->grid().RowCount(), 3);
    QCOMPARE(m_windows->grid().Cells(1, 2), u"Bert"_s);
    QCOMPARE(readFile(m_addressFile), m_original);
}

void TestContactsImport::importAskedWhileReadingWaitsItsTurn()
{
    QSignalSpy ended(&imports(), &ContactsImport::finished);
    imports().files({junkFile()});
    // Asked for while the first file is still being read. The request must neither be dropped nor
    // mixed into the first one.
    imports().files({contactFile(u"a.vcf"_s, TwoCards)});
    ModalAnswer question(u"ImportQuestion"_s, u"Importieren"_s);
    // Ends the first import only: it reports 0, and the second one then runs to its own question
    // and its own signal.
    imports().cancel();
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.constFirst().constFirst().toInt(), 0);
    // Then the second, as if asked for now.
    QTRY_COMPARE(ended.size(), 2);
    QVERIFY(question.seen());
    QVERIFY2(question.text().startsWith(u"„a.vcf“:"_s), qPrintable(question.text()));
    // One entry and not two, because the question's check box was left unticked and Zoe is already
    // in the table.
    QCOMPARE(ended.at(1).constFirst().toInt(), 1);
    QCOMPARE(m_windows->grid().Cells(1, 3), u"Ute Öztürk"_s);
}

void TestContactsImport::copyPutsThreeFormsOnTheClipboard()
{
    TForm1& form = m_windows->main();
    // Removes what an earlier test may have left, so the checks below can only be met by this
    // copy.
    QApplication::clipboard()->clear();
    const auto* shown = qobject_cast<const VisibleRows*>(form.StringGrid->model());
    QVERIFY(shown);
    // Rows of this model count the entries from 0 without the header, so 0 and 1 are Zoe and Bert,
    // who are rows 1 and 2 in grid coordinates. The Rows flag widens the one selected column to
    // whole rows.
    form.StringGrid->selectionModel()->select(
        QItemSelection(shown->index(0, 0), shown->index(1, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    focusGrid();
    QTest::keyClick(form.StringGrid, Qt::Key_C, Qt::ControlModifier);

    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    const QByteArray vcard = data->data(u"text/vcard"_s);
    QCOMPARE(vcard.count("BEGIN:VCARD"), 2);
    QVERIFY(vcard.contains("FN:Zoe\r\n"));
    QVERIFY(vcard.contains("FN:Bert\r\n"));
    const QByteArray csv = data->data(u"text/csv"_s);
    // The list starts with the UTF-8 byte order mark, followed by the header row, with semicolons
    // between quoted fields.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF\"Name\";\"Telefon\""));
    QVERIFY(csv.contains("\"Bert\""));
    // One line per entry, the address's line break flattened.
    QCOMPARE(data->text(), u"Zoe\t030\tWeg 1 Berlin\t11.12.1980\t\n"
                           u"Bert\t\t\t24.12.1980\tAnna kennt ihn\n"_s);
}

void TestContactsImport::pasteImportsCards()
{
    auto* data = new QMimeData;
    data->setData(u"text/vcard"_s, TwoCards);
    // The clipboard takes ownership of the data, so unlike in the drop test nothing is deleted
    // here.
    QApplication::clipboard()->setMimeData(data);
    focusGrid();
    ModalAnswer answer(u"ImportQuestion"_s, u"Importieren"_s);
    // Connected before the key press, so that an import ending quickly is still recorded.
    QSignalSpy ended(&imports(), &ContactsImport::finished);
    QTest::keyClick(m_windows->main().StringGrid, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(ended.wait(20000));
    QVERIFY(answer.seen());
    // With no file to name, the question gives the clipboard as the source.
    QVERIFY(answer.text().contains(u"„Zwischenablage“"_s));
    QCOMPARE(m_windows->grid().RowCount(), 4);
    QCOMPARE(m_windows->grid().Cells(1, 3), u"Ute Öztürk"_s);
}

void TestContactsImport::editBoxKeepsItsCopyAndPaste()
{
    TForm1& form = m_windows->main();
    // Column 1 of row 2 is Bert's name. Clicking the cell moves its text and the focus into the
    // edit box, and the keys below then belong to that box and not to the grid.
    m_windows->click(1, 2);
    QTRY_VERIFY(form.Edit2->hasFocus());
    QCOMPARE(form.Edit2->text(), u"Bert"_s);
    form.Edit2->selectAll();
    QTest::keyClick(form.Edit2, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), u"Bert"_s);
    // Copying in the box puts plain text on the clipboard; the grid's copy would have added a
    // card.
    QVERIFY(!QApplication::clipboard()->mimeData()->hasFormat(u"text/vcard"_s));

    auto* data = new QMimeData;
    // The clipboard offers cards and plain text together. In the grid the cards would start an
    // import, as pasteImportsCards() shows; in the edit box the same key has to take the text.
    data->setData(u"text/vcard"_s, TwoCards);
    data->setText(u"Berta"_s);
    QApplication::clipboard()->setMimeData(data);
    ModalAnswer answer(u"ImportQuestion"_s, u"Abbrechen"_s);
    QTest::keyClick(form.Edit2, Qt::Key_V, Qt::ControlModifier);
    // An import would read in its own thread first.
    QTest::qWait(300);
    QVERIFY(!answer.seen());
    QCOMPARE(form.Edit2->text(), u"Berta"_s);
    // The pasted text reaches the table cell at once, without leaving the box.
    QCOMPARE(m_windows->grid().Cells(1, 2), u"Berta"_s);
    QCOMPARE(m_windows->grid().RowCount(), 3);
}

void TestContactsImport::exportWritesTheSelectedRows_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QByteArray>("expected");

    // Rows 0 and 2 are Zoe and the added Cleo. Bert lies between them, so a selection treated as
    // one unbroken range would show up as his name in the file.
    QTest::newRow("two selected, vCard")
        << u"vCard (*.vcf)"_s << QList<int>{0, 2} << QByteArray("FN:Zoe\r\n");
    QTest::newRow("one selected means all, CSV") << u"CSV für Excel und Serienbriefe (*.csv)"_s
                                                 << QList<int>{1} << QByteArray("\"Zoe\";\"030\"");
}

void TestContactsImport::exportWritesTheSelectedRows()
{
    QFETCH(QString, type);
    QFETCH(QList<int>, selected);
    QFETCH(QByteArray, expected);

    TForm1& form = m_windows->main();
    AddressGrid& grid = m_windows->grid();
    // Makes a third entry, so that a selection with a gap is possible.
    grid.addRow();
    grid.setCells(1, 3, u"Cleo");
    const auto* shown = qobject_cast<const VisibleRows*>(form.StringGrid->model());
    QItemSelection selection;
    for (const int row : std::as_const(selected))
        selection.select(shown->index(row, 0), shown->index(row, 4));
    form.StringGrid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    focusGrid();

    // The ending belongs to none of the offered types, so the format has to follow the chosen
    // filter and not the file name.
    const QString target = m_dir->filePath(u"export.out"_s);
    ModalAnswer answer(u"ExportDialog"_s, u"Speichern"_s, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"Kontakte exportieren"_s);
        QCOMPARE(dialog->nameFilters(),
                 (QStringList{u"vCard (*.vcf)"_s, u"vCard für Outlook (*.vcf)"_s,
                              u"CSV für Excel und Serienbriefe (*.csv)"_s}));
        dialog->selectNameFilter(type);
        typeFileName(*dialog, target);
    });
    QTest::keyClick(form.StringGrid, Qt::Key_E, Qt::ControlModifier);
    // Checked without waiting: the dialog is opened and answered inside the key press, and the
    // file is read right after it.
    QVERIFY(answer.seen());
    const QByteArray written = readFile(target);
    QVERIFY2(written.contains(expected), written.constData());
    // Two rows selected: those two; one selected: every entry.
    const bool all = selected.size() == 1;
    // Bert was not selected in the first case and is exported in the second only because a single
    // selected row stands for the whole list. Cleo belongs to the export both times.
    QCOMPARE(written.contains("Bert"), all);
    QVERIFY(written.contains("Cleo"));
}

void TestContactsImport::editBoxKeepsCtrlE()
{
    TForm1& form = m_windows->main();
    m_windows->click(1, 2);
    QTRY_VERIFY(form.Edit2->hasFocus());
    form.Edit2->setCursorPosition(0);
    ModalAnswer answer(u"ExportDialog"_s, u"Abbrechen"_s);
    QTest::keyClick(form.Edit2, Qt::Key_E, Qt::ControlModifier);
    // Several rounds of the answer's 10 ms polling, enough for it to notice an export dialog if
    // one had opened.
    QTest::qWait(50);
    QVERIFY(!answer.seen());
    // Where the key moves the cursor depends on the platform's key scheme
    // (to the line's end under X11); the box keeps the key either way.
    QCOMPARE(form.Edit2->text(), u"Bert"_s);
}

// The text for a spreadsheet takes no cell for a formula, while a number
// with its sign stays as it is.
void TestContactsImport::copiedTextHoldsNoFormula()
{
    // Traced by field: "=" at the start gets an apostrophe in front; the phone number keeps its
    // plus sign because it is a number; "@" is caught even behind a blank; "- Notiz" starts with a
    // sign but is no number, so it gets the apostrophe too. The empty birthday still takes its
    // place, hence the two tabs in a row, and the break in the note becomes one blank.
    const QByteArray text =
        ContactsClipboard::tabSeparated({Contact{u"=HYPERLINK(\"http://x.example\")"_s,
                                                 u"+49 30 1234567"_s,
                                                 u" @x"_s,
                                                 {},
                                                 u"- Notiz\r\nzweite"_s}});
    QCOMPARE(QString::fromUtf8(text),
             u"'=HYPERLINK(\"http://x.example\")\t+49 30 1234567\t' @x\t\t'- Notiz zweite\n"_s);
}

QTEST_MAIN(TestContactsImport)
#include "tst_contactsimport.moc"
