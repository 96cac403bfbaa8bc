#include "AddressFile.h"
#include "Clock.h"
#include "HintEdit.h"
#include "RecoveryRecord.h"
#include "WindowFixture.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>

// A run that ended without closing leaves its unsaved changes behind; the
// next start asks, before the birthdays, whether to bring them back. Here
// the crash is a window destroyed without being closed; the real program
// killed with SIGKILL is the end-to-end test's.

namespace {

const QByteArray Start = HeaderLine + "1|Zoe|||||\r\n2|adam|||14.12.1980||\r\n3|Bert|||||\r\n";

using Table = QList<QStringList>;

Table tableOf(const AddressGrid& grid)
{
    Table rows;
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.ColCount(); ++c)
            row << grid.Cells(c, r);
        rows << row;
    }
    return rows;
}

std::unique_ptr<AddressGrid> loadedFrom(const QString& path)
{
    auto grid = std::make_unique<AddressGrid>();
    AddressFile::LoadStringGridFromFile(*grid, path);
    return grid;
}

// The file's bytes for a table of plain texts.
QByteArray bytesOf(const Table& table)
{
    QByteArray bytes;
    for (const QStringList& row : table)
        bytes += row.join(u'|').toLatin1() + "|\r\n";
    return bytes;
}

QStringList recordsIn(const QString& folder)
{
    return QDir(folder).entryList({".Ordalis.tamru.recovery-*"}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void restoreBringsTheTableBackUnsaved();
    void discardKeepsTheFileAndDropsTheRecord();
    void fileChangedMeanwhile_data();
    void fileChangedMeanwhile();
    void endOfTheRun_data();
    void endOfTheRun();

private:
    // Edits like a user, waits until the record is written and ends the
    // run without closing. Returns the table as it was then.
    Table crash();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestRecovery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
    writeFile(m_path, Start);
}

Table TestRecovery::crash()
{
    Windows windows(m_path);
    if (!windows.show())
        return {};
    TForm1& form = windows.main();
    windows.click(1, 3);
    form.Edit2->setText(QStringLiteral("Bert Brecht"));
    form.Image1Click(); // a new row, its name selected
    form.Edit2->setText(QStringLiteral("Cleo"));
    Form3->Button1Click(); // sort by name
    windows.click(2, 1);
    form.Edit2->setText(QStringLiteral("0171 12345"));
    QTest::qWait(RecoveryRecord::FlushDelayMs + 200);
    return tableOf(windows.grid());
}

void TestRecovery::restoreBringsTheTableBackUnsaved()
{
    Clock::Fixed now(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    const Table before = crash();
    QCOMPARE(before.size(), 5);
    QCOMPARE(recordsIn(m_dir->path()).size(), 1);
    QCOMPARE(readFile(m_path), Start);

    ModalAnswer question("RecoveryQuestion", "&Wiederherstellen");
    Windows windows(m_path);
    // The birthday check waits for the answer.
    QVERIFY(!windows.main().Timer1->isActive());
    QVERIFY(windows.show());
    QTRY_VERIFY(question.seen());
    QCOMPARE(question.caption(), QStringLiteral("Ordalis"));
    QCOMPARE(question.icon(), QMessageBox::Question);
    QCOMPARE(question.buttons(), (QStringList{"&Wiederherstellen", "&Verwerfen"}));
    QCOMPARE(question.defaultButton(), QStringLiteral("&Wiederherstellen"));
    QVERIFY2(question.text().startsWith(QString::fromUtf8(
                 "Ordalis wurde nicht ordnungsgemäß beendet.\n\nSollen die Änderungen an der "
                 "Adressdatei\n")),
             qPrintable(question.text()));
    QVERIFY(question.text().contains(m_path));
    QVERIFY(!question.text().contains("inzwischen") && !question.text().contains("seitdem"));

    QCOMPARE(tableOf(windows.grid()), before);
    QCOMPARE(windows.main().statusText(), QStringLiteral("Adressen: 4"));
    QVERIFY(windows.main().Timer1->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(Form4->isVisible(), 3000); // adam's birthday

    // Still unsaved: closing asks as usual, and saves what was restored.
    windows.grid().setCells(5, 2, u"nach dem Absturz");
    ModalAnswer save("SaveQuestion", "&Ja");
    QVERIFY(windows.main().close());
    Table expected = before;
    expected[2][5] = QStringLiteral("nach dem Absturz");
    QCOMPARE(readFile(m_path), bytesOf(expected));
    QVERIFY(recordsIn(m_dir->path()).isEmpty());
}

void TestRecovery::discardKeepsTheFileAndDropsTheRecord()
{
    crash();
    ModalAnswer question("RecoveryQuestion", "&Verwerfen");
    Windows windows(m_path);
    QVERIFY(windows.show());
    QTRY_VERIFY(question.seen());
    QCOMPARE(tableOf(windows.grid()), tableOf(*loadedFrom(m_path)));
    QVERIFY(recordsIn(m_dir->path()).isEmpty());
    QVERIFY(windows.main().Timer1->isActive());

    // Nothing is offered at the start after that.
    ModalAnswer no("SaveQuestion", "&Nein");
    QVERIFY(windows.main().close());
    ModalAnswer again("RecoveryQuestion", "&Verwerfen");
    Windows next(m_path);
    QVERIFY(next.show());
    QTest::qWait(100);
    QVERIFY(!again.seen());
    QCOMPARE(readFile(m_path), Start);
}

void TestRecovery::fileChangedMeanwhile_data()
{
    // How many saves of another copy came over the file after the crash.
    QTest::addColumn<int>("saves");
    // Whether the record's own copy of the content it began on is gone.
    QTest::addColumn<bool>("copyGone");
    // The answer to the recovery question, and to the one at closing.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("atClosing");

    QTest::newRow("saved over once: the previous version holds the content")
        << 1 << false << "&Wiederherstellen"
        << "Als &Kopie speichern";
    QTest::newRow("saved over twice: the record's own copy holds it")
        << 2 << false << "&Wiederherstellen" << QString::fromUtf8("&Überschreiben");
    QTest::newRow("saved over twice, the copy gone: kept for later") << 2 << true << "&Aufbewahren"
                                                                     << "";
    QTest::newRow("saved over twice, the copy gone: dropped") << 2 << true << "&Verwerfen"
                                                              << "";
}

// The changes fit only the table they were made on. After another copy
// saved over the file, the table comes back as a whole as the user left
// it, none of the other copy's entries mixed in, and closing asks whether
// to overwrite the file or save the table as a copy. Where that table is
// found nowhere, nothing is put into the file's entries.
void TestRecovery::fileChangedMeanwhile()
{
    QFETCH(int, saves);
    QFETCH(bool, copyGone);
    QFETCH(QString, answer);
    QFETCH(QString, atClosing);
    Clock::Fixed now(QDateTime(QDate(2026, 12, 14), QTime(10, 15)));
    const Table before = crash();
    for (int i = 1; i <= saves; ++i) {
        auto other = loadedFrom(m_path);
        other->setCells(1, 1, QStringLiteral("Zoe Zweitkopie %1").arg(i));
        AddressFile::SaveStringGridToFile(*other, m_path);
    }
    const QByteArray theirs = readFile(m_path);
    if (copyGone) {
        const QStringList copies =
            QDir(m_dir->path()).entryList({".Ordalis.tamru.base-*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(copies.size(), 1);
        QVERIFY(QFile::remove(m_dir->filePath(copies.front())));
    }

    ModalAnswer question("RecoveryQuestion", answer);
    Windows windows(m_path);
    QVERIFY(windows.show());
    QTRY_VERIFY(question.seen());
    QVERIFY2(question.text().contains(QString::fromUtf8(
                 "Die Adressdatei wurde seitdem von einem anderen Programm oder einem zweiten "
                 "Ordalis-Fenster geändert.")),
             qPrintable(question.text()));
    if (copyGone) {
        QCOMPARE(question.buttons(), (QStringList{"&Aufbewahren", "&Verwerfen"}));
        QCOMPARE(question.defaultButton(), QStringLiteral("&Aufbewahren"));
        QCOMPARE(question.escapeButton(), QStringLiteral("&Aufbewahren"));
        QVERIFY2(question.text().contains("lassen sich nicht wiederherstellen"),
                 qPrintable(question.text()));
        QCOMPARE(tableOf(windows.grid()), tableOf(*loadedFrom(m_path)));
        ModalAnswer save("SaveQuestion", "&Nein");
        QVERIFY(windows.main().close());
        QCOMPARE(readFile(m_path), theirs);
        QCOMPARE(recordsIn(m_dir->path()).size(), answer == "&Aufbewahren" ? 1 : 0);
        return;
    }
    QVERIFY2(question.text().contains("ohne die Einträge der geänderten Datei"),
             qPrintable(question.text()));
    QCOMPARE(tableOf(windows.grid()), before);

    ModalAnswer save("SaveQuestion", "&Ja");
    ModalAnswer changed("ChangedQuestion", atClosing);
    ModalAnswer copied("CopySavedNote", "OK");
    QVERIFY(windows.main().close());
    QVERIFY(changed.seen());
    const bool asCopy = atClosing == "Als &Kopie speichern";
    QCOMPARE(readFile(m_path), asCopy ? theirs : bytesOf(before));
    if (asCopy)
        QCOMPARE(readFile(m_dir->filePath("Ordalis Kopie 2026-12-14 10-15.tamru")),
                 bytesOf(before));
    QVERIFY(recordsIn(m_dir->path()).isEmpty());
}

void TestRecovery::endOfTheRun_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("recordStays");
    QTest::newRow("Ja: saved, nothing to recover") << "&Ja" << false;
    QTest::newRow("Nein: dropped on purpose") << "&Nein" << false;
    QTest::newRow("Abbrechen: still running, still unsaved") << "Abbrechen" << true;
}

void TestRecovery::endOfTheRun()
{
    QFETCH(QString, answer);
    QFETCH(bool, recordStays);
    Windows windows(m_path);
    QVERIFY(windows.show());
    windows.grid().setCells(2, 1, u"030 99");
    QTRY_COMPARE_WITH_TIMEOUT(recordsIn(m_dir->path()).size(), 1, 3000);
    ModalAnswer question("SaveQuestion", answer);
    windows.main().close();
    QVERIFY(question.seen());
    QCOMPARE(recordsIn(m_dir->path()).size(), recordStays ? 1 : 0);
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
