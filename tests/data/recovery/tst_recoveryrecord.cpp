#include "AbandonedRecord.h"
#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "ChildProcess.h"
#include "GridFixture.h"
#include "MemorySweep.h"
#include "NameSort.h"
#include "RecoveryLog.h"
#include "RecoveryRecord.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// The record that keeps unsaved changes safe from a crash: what it writes
// brings the table back exactly, a record cut anywhere still brings back
// every change before the cut, a running copy's record is left alone, and
// only an abandoned record is ever offered.

using namespace AddressFileFixture;
using GridFixture::Rows;

namespace {

const QByteArray Start = HeaderLine + "1|Zoe|||||\r\n2|adam|||||\r\n3|Bert|||01.02.1980||\r\n";

using Edit = std::function<void(AddressGrid&)>;

// What a user does in a session: typing into cells (a keystroke at a
// time), adding rows, sorting, editing after the sort.
QList<Edit> session()
{
    QList<Edit> edits;
    for (const QString typed : {"A", "An", "Ann", "Anna"})
        edits << [typed](AddressGrid& grid) { grid.setCells(1, 2, typed); };
    edits << [](AddressGrid& grid) { grid.addRow(); }
          << [](AddressGrid& grid) { grid.setCells(1, grid.RowCount() - 1, u"Cleo"); }
          << [](AddressGrid& grid) { grid.setCells(3, 1, u"Weg 1\r\n12345 Ort"); }
          << [](AddressGrid& grid) { NameSort::SortStringGridByName(grid); }
          << [](AddressGrid& grid) { grid.setCells(5, 3, u"nach dem Sortieren"); }
          << [](AddressGrid& grid) { grid.addRow(); }
          << [](AddressGrid& grid) { grid.setCells(2, 0, u"Telefon privat"); };
    return edits;
}

} // namespace

class TestRecoveryRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void restoresTheTableExactly();
    void recordCutAnywhereRestoresTheChangesBeforeTheCut();
    void writesAfterAMomentNeverOnTheChangeItself();
    void writtenAPartAtATime();
    void runningCopysRecordIsLeftAlone();
    void recordsWithoutChangesOrOfOthersAreNotOffered();
    void recordAddsNoMoreRowsThanItsSizeHolds_data();
    void recordAddsNoMoreRowsThanItsSizeHolds();
    void finishedSaveIsNeverOfferedAgain_data();
    void finishedSaveIsNeverOfferedAgain();
    void discardRemovesTheRecord();
    void runningOutOfMemoryNeverFalsifiesTheRecord();

private:
    std::unique_ptr<AddressGrid> loadedGrid() const { return loaded(m_path); }
    FileVersion versionRead(AddressGrid& grid) const
    {
        return AddressFile::LoadStringGridFromFile(grid, m_path).version;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestRecoveryRecord::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
    writeAll(m_path, Start);
}

void TestRecoveryRecord::restoresTheTableExactly()
{
    AddressGrid grid;
    const FileVersion version = versionRead(grid);
    {
        RecoveryRecord record(m_path, version);
        grid.setJournal(&record);
        for (const Edit& edit : session())
            edit(grid);
        grid.setJournal(nullptr);
        // Leaving without discard() is what a crash leaves behind.
    }

    std::vector<AbandonedRecord> found = AbandonedRecord::find(m_path);
    QCOMPARE(found.size(), size_t(1));
    QVERIFY(found[0].content().baseline.sameAs(version));
    QVERIFY(qAbs(found[0].lastWritten().secsTo(QDateTime::currentDateTime())) < 60);

    auto restored = loadedGrid();
    RecoveryLog::replay(found[0].content().changes, *restored);
    QCOMPARE(GridFixture::rows(*restored), GridFixture::rows(grid));
    // Typing into one cell kept only its last text.
    const auto& changes = found[0].content().changes;
    QCOMPARE(std::count_if(changes.begin(), changes.end(),
                           [](const RecoveryLog::Change& c) {
                               return c.kind == RecoveryLog::Change::Cell && c.col == 1 &&
                                      c.row == 2;
                           }),
             1);
}

void TestRecoveryRecord::recordCutAnywhereRestoresTheChangesBeforeTheCut()
{
    AddressGrid grid;
    const FileVersion version = versionRead(grid);
    QString recordPath;
    {
        RecoveryRecord record(m_path, version);
        grid.setJournal(&record);
        for (const Edit& edit : session()) {
            edit(grid);
            record.flush(); // one write after another, as the timer makes them
        }
        grid.setJournal(nullptr);
        recordPath = record.path();
    }
    const QByteArray whole = readAll(recordPath);
    QVERIFY(QFile::remove(recordPath));
    const std::vector<RecoveryLog::Change> all =
        RecoveryLog::parse(whole.constData(), size_t(whole.size())).changes;

    // The table after the first k changes, for every k.
    QList<Rows> states;
    for (size_t k = 0; k <= all.size(); ++k) {
        auto table = loadedGrid();
        RecoveryLog::replay({all.begin(), all.begin() + qsizetype(k)}, *table);
        states << GridFixture::rows(*table);
    }
    QCOMPARE(states.last(), GridFixture::rows(grid));

    const QString cutPath = m_dir->filePath(".Ordalis.tamru.recovery-schnit");
    size_t lastCount = 0;
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
        writeAll(cutPath, whole.left(cut));
        // As the next start reads it: the changes before the cut, in order.
        std::vector<AbandonedRecord> found = AbandonedRecord::find(m_path);
        const size_t count = found.empty() ? 0 : found[0].content().changes.size();
        QVERIFY2(count >= lastCount, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        lastCount = count;
        auto restored = loadedGrid();
        if (!found.empty())
            RecoveryLog::replay(found[0].content().changes, *restored);
        QCOMPARE(GridFixture::rows(*restored), states[qsizetype(count)]);
    }
    QCOMPARE(lastCount, all.size());

    // A damaged byte in the middle ends the changes there.
    QByteArray damaged = whole;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
    const RecoveryLog::Parsed parsed =
        RecoveryLog::parse(damaged.constData(), size_t(damaged.size()));
    QVERIFY(parsed.valid);
    QVERIFY(parsed.changes.size() < all.size());
}

void TestRecoveryRecord::writesAfterAMomentNeverOnTheChangeItself()
{
    AddressGrid grid;
    RecoveryRecord record(m_path, versionRead(grid));
    record.setFlushDelay(200);
    grid.setJournal(&record);
    grid.setCells(1, 1, u"Zoë");
    QVERIFY(record.path().isEmpty());
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});
    QTRY_VERIFY_WITH_TIMEOUT(!record.path().isEmpty(), 5000);
    QVERIFY(!record.hasPendingChanges());
    QCOMPARE(QFileInfo(record.path()).permissions() & 0x0077, QFile::Permissions());
    grid.setJournal(nullptr);
}

// A long run of changes written a part at a time: each part the oldest of
// what waits, so that the record restores the table as it was after them;
// nothing while a save's note is due.
void TestRecoveryRecord::writtenAPartAtATime()
{
    AddressGrid grid;
    RecoveryRecord record(m_path, versionRead(grid));
    grid.setJournal(&record);
    for (const Edit& edit : session())
        edit(grid);
    const auto written = [&] {
        const QByteArray bytes = readAll(record.path());
        return RecoveryLog::parse(bytes.constData(), size_t(bytes.size())).changes;
    };
    std::vector<size_t> counts;
    while (!record.flushSome(3))
        counts.push_back(written().size());
    const std::vector<RecoveryLog::Change> all = written();
    QVERIFY(counts.size() >= 2);
    for (size_t i = 0; i < counts.size(); ++i)
        QCOMPARE(counts[i], 3 * (i + 1));
    QVERIFY(all.size() > counts.back() && all.size() <= counts.back() + 3);
    auto restored = loadedGrid();
    RecoveryLog::replay(all, *restored);
    QCOMPARE(GridFixture::rows(*restored), GridFixture::rows(grid));

    record.markSave();
    grid.setCells(1, 1, u"nach der Kopie");
    QVERIFY(!record.flushSome(3));
    QCOMPARE(written().size(), all.size());
    grid.setJournal(nullptr);
}

// A second copy of the program, killed with SIGKILL.
void TestRecoveryRecord::runningCopysRecordIsLeftAlone()
{
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t copy = ::fork();
    if (copy == 0) {
        AddressGrid grid;
        RecoveryRecord record(m_path, AddressFile::LoadStringGridFromFile(grid, m_path).version);
        grid.setJournal(&record);
        grid.setCells(1, 1, u"von der zweiten Kopie");
        record.flush();
        (void)!::write(ready[1], "1", 1);
        for (;;)
            ::pause();
    }
    char signal = 0;
    QCOMPARE(::read(ready[0], &signal, 1), ssize_t(1));
    ::close(ready[0]);
    ::close(ready[1]);

    QCOMPARE(AbandonedRecord::find(m_path).size(), size_t(0));
    // It is not removed, nor its copy of the content its changes are made on.
    QCOMPARE(entriesOf(m_dir->path()).size(), 3);

    ::kill(copy, SIGKILL);
    ::waitpid(copy, nullptr, 0);
    std::vector<AbandonedRecord> found = AbandonedRecord::find(m_path);
    QCOMPARE(found.size(), size_t(1));
    auto restored = loadedGrid();
    RecoveryLog::replay(found[0].content().changes, *restored);
    QCOMPARE(restored->Cells(1, 1), QStringLiteral("von der zweiten Kopie"));

    // While this start holds it, a third copy does not see it either.
    QCOMPARE(AbandonedRecord::find(m_path).size(), size_t(0));
}

void TestRecoveryRecord::recordsWithoutChangesOrOfOthersAreNotOffered()
{
    AddressGrid grid;
    const FileVersion version = versionRead(grid);
    writeAll(m_dir->filePath(".Ordalis.tamru.recovery-leer00"), RecoveryLog::header(version));
    writeAll(m_dir->filePath(".Ordalis.tamru.recovery-halb00.tmp"), RecoveryLog::header(version));
    writeAll(m_dir->filePath(".Ordalis.tamru.recovery-start0.tmp"), "");
    // Files of the user's that only look like records by their names.
    writeAll(m_dir->filePath(".Ordalis.tamru.recovery-kaputt"), "kein Protokoll");
    writeAll(m_dir->filePath(".Ordalis.tamru.recovery-mai-notizen.txt"),
             RecoveryLog::header(version));
    QByteArray withChange = RecoveryLog::header(version);
    RecoveryLog::Change change;
    change.col = 1;
    change.row = 1;
    change.text = QStringLiteral("fremd");
    RecoveryLog::append(change, withChange);
    const QString foreign = m_dir->filePath(".Ordalis.tamru.recovery-fremd0");
    writeAll(foreign, withChange);
    // Copies of the content records began on: one whose record stays, one
    // whose record an earlier release removed, and a file of the user's.
    writeAll(m_dir->filePath(".Ordalis.tamru.base-fremd0"), Start);
    writeAll(m_dir->filePath(".Ordalis.tamru.base-waise0"), Start);
    writeAll(m_dir->filePath(".Ordalis.tamru.base-notizen.txt"), Start);
    const bool otherOwner =
        ::geteuid() == 0 && ::chown(QFile::encodeName(foreign), 65534, 65534) == 0;
    // A record a copied folder left readable to others.
    const QString copied = m_dir->filePath(".Ordalis.tamru.recovery-kopie0");
    writeAll(copied, withChange);
    QVERIFY(QFile::setPermissions(copied, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::ReadOther));

    const std::vector<AbandonedRecord> found = AbandonedRecord::find(m_path);
    QCOMPARE(found.size(), size_t(otherOwner ? 1 : 2));
    // What holds no change is gone, and a copy without its record; another
    // user's record and the user's own files stay.
    QCOMPARE(entriesOf(m_dir->path()),
             (QStringList{".Ordalis.tamru.base-fremd0", ".Ordalis.tamru.base-notizen.txt",
                          ".Ordalis.tamru.recovery-fremd0", ".Ordalis.tamru.recovery-kaputt",
                          ".Ordalis.tamru.recovery-kopie0",
                          ".Ordalis.tamru.recovery-mai-notizen.txt", "Ordalis.tamru"}));
    QCOMPARE(QFile::permissions(copied) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
}

void TestRecoveryRecord::recordAddsNoMoreRowsThanItsSizeHolds_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("rowsEach");
    QTest::addColumn<int>("rowsRestored");

    QTest::newRow("rows added one at a time") << 2000 << 1 << 2000;
    // 2000 entries of 17 bytes each cannot hold the numbers of more rows
    // than that; the record ends where it claims more.
    QTest::newRow("many rows an entry") << 2000 << 65536 << 0;
}

void TestRecoveryRecord::recordAddsNoMoreRowsThanItsSizeHolds()
{
    QFETCH(int, entries);
    QFETCH(int, rowsEach);
    QFETCH(int, rowsRestored);
    AddressGrid grid;
    QByteArray record = RecoveryLog::header(versionRead(grid));
    RecoveryLog::Change change;
    change.kind = RecoveryLog::Change::RowsAdded;
    change.count = rowsEach;
    for (int i = 0; i < entries; ++i)
        RecoveryLog::append(change, record);
    const RecoveryLog::Parsed parsed =
        RecoveryLog::parse(record.constData(), size_t(record.size()));
    QVERIFY(parsed.valid);
    qsizetype rows = 0;
    for (const RecoveryLog::Change& added : parsed.changes)
        rows += added.count;
    QCOMPARE(rows, qsizetype(rowsRestored));
}

void TestRecoveryRecord::finishedSaveIsNeverOfferedAgain_data()
{
    QTest::addColumn<bool>("saveReachesTheFile");
    QTest::addColumn<bool>("editsAfterTheSave");

    QTest::newRow("saved, killed before the record went") << true << false;
    QTest::newRow("saved, then edited again") << true << true;
    QTest::newRow("the save never reached the file") << false << false;
}

void TestRecoveryRecord::finishedSaveIsNeverOfferedAgain()
{
    QFETCH(bool, saveReachesTheFile);
    QFETCH(bool, editsAfterTheSave);
    AddressGrid grid;
    const FileVersion version = versionRead(grid);
    {
        RecoveryRecord record(m_path, version);
        grid.setJournal(&record);
        for (const Edit& edit : session())
            edit(grid);
        record.flush();
        const auto note = [&record](const AddressFile::Written& written) {
            record.saving(written.size, written.digest);
        };
        if (saveReachesTheFile) {
            AddressFile::SaveStringGridToFile(grid, m_path, &version, note);
        } else {
            // Noted, then the save failed: the file is still the old one.
            const QString elsewhere = m_dir->filePath("anderswo.tamru");
            AddressFile::SaveStringGridToFile(grid, elsewhere, nullptr, note);
        }
        if (editsAfterTheSave)
            grid.setCells(2, 1, u"nach dem Speichern");
        grid.setJournal(nullptr);
    }

    std::vector<AbandonedRecord> found = AbandonedRecord::find(m_path);
    QCOMPARE(found.size(), size_t(saveReachesTheFile && !editsAfterTheSave ? 0 : 1));
    if (found.empty()) {
        QCOMPARE(entriesOf(m_dir->path()), (QStringList{"Ordalis.tamru", "Ordalis.tamru.bak"}));
        return;
    }
    // What is offered applies to the file as it is now, which no other
    // program changed, and gives the table as the user left it (but for
    // the empty row at its end, which every start drops).
    auto restored = std::make_unique<AddressGrid>();
    const FileVersion now = AddressFile::LoadStringGridFromFile(*restored, m_path).version;
    QVERIFY(found[0].content().baseline.sameAs(now));
    RecoveryLog::replay(found[0].content().changes, *restored);
    if (saveReachesTheFile)
        grid.DeleteAllEmptyRows();
    QCOMPARE(GridFixture::rows(*restored), GridFixture::rows(grid));
}

void TestRecoveryRecord::discardRemovesTheRecord()
{
    AddressGrid grid;
    RecoveryRecord record(m_path, versionRead(grid));
    grid.setJournal(&record);
    grid.setCells(2, 1, u"030 1");
    record.flush();
    QVERIFY(QFile::exists(record.path()));
    record.discard();
    grid.setJournal(nullptr);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});
}

// Whatever memory the process may have while the user edits, the record
// brings back a table the user had: every change up to some point, never a
// later change without an earlier one. With memory enough it brings back
// every change, also those made while memory was short.
void TestRecoveryRecord::runningOutOfMemoryNeverFalsifiesTheRecord()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer reserves more address space than any limit the test could set");
#endif
    const QList<Edit> edits{
        [](AddressGrid& grid) { grid.setCells(1, 1, u"Anna"); },
        // Row 1 lies last in the table's text since the edit before: its
        // cell grows in place, and the record's copy of the text is what
        // may find no room.
        [](AddressGrid& grid) { grid.setCells(5, 1, QString(4 << 20, u'x')); },
        [](AddressGrid& grid) { grid.setCells(2, 3, u"0171"); },
        [](AddressGrid& grid) { grid.addRow(); },
        [](AddressGrid& grid) { NameSort::SortStringGridByName(grid); },
        [](AddressGrid& grid) { grid.setCells(1, 4, u"Cleo"); },
    };
    enum : int
    {
        FlushThrew = 1 << 7,
        NoLimit = 1 << 6,
    };
    // Fine steps where the cell's text fits and the record's copy of it may
    // not; no limit at all at the end.
    QList<long long> rooms{64 << 10, 1 << 20};
    for (long long room = 8 << 20; room <= 64 << 20; room += 2 << 20)
        rooms << room;
    rooms << -1;
    bool recordStopped = false;
    for (long long room : rooms) {
        for (const AbandonedRecord& old : AbandonedRecord::find(m_path))
            QFile::remove(old.path());
        // Bit i tells that edit i went through; the first is made with
        // memory enough and written before memory runs short.
        const int done = inChild([&] {
            AddressGrid grid;
            auto* record = new RecoveryRecord(m_path, versionRead(grid));
            grid.setJournal(record);
            edits[0](grid);
            record->flush();
            if (room >= 0 && !leaveRoom(room))
                return int(NoLimit);
            // An edit went through when the table shows it, whether or not
            // memory ran out on the way.
            const auto fingerprint = [&grid] {
                size_t hash = size_t(grid.RowCount());
                for (int r = 0; r < grid.RowCount(); ++r)
                    for (int c = 0; c < grid.ColCount(); ++c)
                        hash = hash * 31 + qHash(grid.cellView(c, r));
                return hash;
            };
            int went = 1;
            for (qsizetype i = 1; i < edits.size(); ++i) {
                const size_t before = fingerprint();
                try {
                    edits[i](grid);
                } catch (const std::bad_alloc&) {
                }
                if (fingerprint() != before)
                    went |= 1 << i;
            }
            try {
                record->flush();
            } catch (...) {
                return went | FlushThrew;
            }
            // Ended without a word, as a crash ends the program.
            return went;
        });
        const QByteArray trail = QByteArray::number(room) + " bytes: " + QByteArray::number(done);
        QVERIFY2(!(done & (FlushThrew | NoLimit)) && done != 255, trail.constData());

        // The tables the user had, one after each edit that went through.
        QList<Rows> had;
        auto replayed = loadedGrid();
        for (qsizetype i = 0; i < edits.size(); ++i) {
            if (done & (1 << i)) {
                edits[i](*replayed);
                had << GridFixture::rows(*replayed);
            }
        }
        std::vector<AbandonedRecord> found = AbandonedRecord::find(m_path);
        QVERIFY2(found.size() == 1, trail.constData());
        auto restored = loadedGrid();
        RecoveryLog::replay(found[0].content().changes, *restored);
        QVERIFY2(had.contains(GridFixture::rows(*restored)), trail.constData());
        recordStopped |= GridFixture::rows(*restored) != had.last();
        if (room < 0) {
            QCOMPARE(done, (1 << edits.size()) - 1);
            QCOMPARE(GridFixture::rows(*restored), had.last());
        }
    }
    // The sweep reached the case it is for: an edit went through that the
    // record had no room for.
    QVERIFY(recordStopped);
}

QTEST_GUILESS_MAIN(TestRecoveryRecord)
#include "tst_recoveryrecord.moc"
