#include "AbandonedRecord.h"
#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "ContentDigest.h"
#include "GridFixture.h"
#include "NameSort.h"
#include "RecoveredTable.h"
#include "RecoveryLog.h"
#include "RecoveryRecord.h"
#include "UserError.h"

#include <QTemporaryDir>
#include <QTest>

// A recorded change fits only the table it was made on. After a crash the
// record's changes go onto that content wherever it is still found whole:
// the address file, its previous version, the record's own copy, the
// sample; never onto a file that another program has changed since, where
// an edit would land on another person's entry.

using namespace AddressFileFixture;
using GridFixture::Rows;
using Base = AbandonedRecord::Base;

namespace {

const QByteArray Start = HeaderLine + "1|Zora|030 1||||\r\n2|Adam|030 2||||\r\n3|Bert|||||\r\n";

// What happened to the file between the crash and the next start.
enum class Meanwhile
{
    Nothing,
    SavedOver,      // another copy added an entry and saved (the file's backup: the content)
    SavedOverTwice, // twice (only the record's own copy holds the content)
    Deleted,
    Created, // the session ran on the sample; a file appeared since
};

// The record a release before the own copy and before the digest wrote.
enum class Writer
{
    ThisRelease,
    WithoutOwnCopy, // as the release before this one: no copy beside it
    WithoutDigest,  // as an early release: the start knows no digest
};

// Another copy of the program adding an entry and saving over the file,
// keeping the version before as its backup.
void saveOver(const QString& path, const QString& name)
{
    AddressGrid other;
    AddressFile::LoadStringGridFromFile(other, path);
    other.addRow();
    other.setCells(1, other.RowCount() - 1, name);
    AddressFile::SaveStringGridToFile(other, path);
}

// An early release's record: the same changes after a start entry whose
// version has neither digest nor status-change time.
QByteArray withoutDigest(const QByteArray& record, const FileVersion& version)
{
    constexpr qsizetype EarlierSize = 46;
    QByteArray start = version.serialized().left(EarlierSize);
    start[EarlierSize - 9] = 0; // no digest
    QByteArray entry;
    const std::uint32_t length = std::uint32_t(1 + start.size());
    for (int i = 0; i < 4; ++i)
        entry.append(char(length >> (8 * i)));
    entry.append(char(1)).append(start);
    ContentDigest checksum;
    checksum.add(entry.constData() + 4, length);
    for (int i = 0; i < 8; ++i)
        entry.append(char(checksum.result() >> (8 * i)));
    const QByteArray header = RecoveryLog::header(version);
    return RecoveryLog::Magic + entry + record.mid(header.size());
}

} // namespace

class TestRecoveredTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void changesGoOnlyOntoTheirOwnContent_data();
    void changesGoOnlyOntoTheirOwnContent();
    void restoredRecordKeepsItsContentFromThenOn();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestRecoveredTable::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
}

void TestRecoveredTable::changesGoOnlyOntoTheirOwnContent_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<Writer>("writer");
    // The run's last act was a save into the file, killed before the
    // record went.
    QTest::addColumn<bool>("savedInTheRun");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<Base>("base");

    QTest::newRow("file unchanged")
        << Meanwhile::Nothing << Writer::ThisRelease << false << true << Base::AddressFile;
    QTest::newRow("saved over: from the previous version")
        << Meanwhile::SavedOver << Writer::ThisRelease << false << true << Base::PreviousVersion;
    QTest::newRow("saved over twice: from the record's own copy")
        << Meanwhile::SavedOverTwice << Writer::ThisRelease << false << true << Base::OwnCopy;
    QTest::newRow("file deleted: from the record's own copy")
        << Meanwhile::Deleted << Writer::ThisRelease << false << true << Base::OwnCopy;
    // The previous version holds what the run saved: nothing is unsaved.
    QTest::newRow("killed after the run's save, then saved over")
        << Meanwhile::SavedOver << Writer::ThisRelease << true << false << Base::Lost;
    QTest::newRow("release before: saved over, from the previous version")
        << Meanwhile::SavedOver << Writer::WithoutOwnCopy << false << true << Base::PreviousVersion;
    QTest::newRow("release before: saved over twice, lost")
        << Meanwhile::SavedOverTwice << Writer::WithoutOwnCopy << false << true << Base::Lost;
    QTest::newRow("early release: file unchanged")
        << Meanwhile::Nothing << Writer::WithoutDigest << false << true << Base::AddressFile;
    QTest::newRow("early release: saved over, nothing to tell the content by")
        << Meanwhile::SavedOver << Writer::WithoutDigest << false << true << Base::Lost;
    QTest::newRow("sample, still no file")
        << Meanwhile::Nothing << Writer::ThisRelease << false << true << Base::AddressFile;
    QTest::newRow("sample, a file created since")
        << Meanwhile::Created << Writer::ThisRelease << false << true << Base::Sample;
}

// The session: Adam's number, a sort by name, Zora's number.
void TestRecoveredTable::changesGoOnlyOntoTheirOwnContent()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(Writer, writer);
    QFETCH(bool, savedInTheRun);
    QFETCH(bool, offered);
    QFETCH(Base, base);
    const bool sample = QString(QTest::currentDataTag()).startsWith("sample");
    if (!sample)
        writeAll(m_path, Start);

    // The window's table: the file as loaded, or the sample.
    const auto shownTable = [&](AddressGrid& grid) {
        grid.setRowCount(AddressFile::RowCountX);
        grid.setColCount(AddressFile::ColCountX);
        if (!AddressFile::FileExists(m_path)) {
            grid.fillSample();
            return FileVersion();
        }
        return AddressFile::LoadStringGridFromFile(grid, m_path).version;
    };
    AddressGrid session;
    const FileVersion version = shownTable(session);
    QString recordPath;
    {
        RecoveryRecord record(m_path, version);
        session.setJournal(&record);
        session.setCells(2, sample ? 1 : 2, u"0171 Adam neu");
        NameSort::SortStringGridByName(session);
        session.setCells(2, session.RowCount() - 1, u"0172 Zora neu");
        if (savedInTheRun) {
            record.flush();
            AddressFile::SaveStringGridToFile(session, m_path, &version,
                                              [&record](const AddressFile::Written& written) {
                                                  record.saving(written.size, written.digest);
                                              });
        }
        session.setJournal(nullptr);
        record.flush();
        recordPath = record.path();
        // Left without discard(), as a crash leaves it.
    }
    const Rows lastSeen = GridFixture::rows(session);
    if (writer == Writer::WithoutOwnCopy || writer == Writer::WithoutDigest) {
        const auto found = AbandonedRecord::find(m_path);
        QCOMPARE(found.size(), size_t(1));
        QVERIFY(QFile::remove(found[0].ownCopy()) || sample);
    }
    if (writer == Writer::WithoutDigest)
        writeAll(recordPath, withoutDigest(readAll(recordPath), version));

    switch (meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::SavedOverTwice:
        saveOver(m_path, "Ute");
        Q_FALLTHROUGH();
    case Meanwhile::SavedOver:
        saveOver(m_path, "Cleo");
        break;
    case Meanwhile::Deleted:
        QVERIFY(QFile::remove(m_path));
        break;
    case Meanwhile::Created:
        writeAll(m_path, Start);
        break;
    }

    std::vector<AbandonedRecord> found = AbandonedRecord::find(m_path);
    QCOMPARE(found.size(), size_t(offered ? 1 : 0));
    if (!offered) {
        QVERIFY(!QFile::exists(recordPath));
        return;
    }
    QCOMPARE(found[0].base(), base);
    AddressGrid shown;
    const FileVersion loaded = shownTable(shown);
    const Rows before = GridFixture::rows(shown);
    if (base == Base::Lost) {
        QVERIFY_THROWS_EXCEPTION(UserError, RecoveredTable::restore(found[0], shown, loaded));
        QCOMPARE(GridFixture::rows(shown), before);
        return;
    }
    const RecoveredTable::Outcome outcome = RecoveredTable::restore(found[0], shown, loaded);
    QCOMPARE(outcome, base == Base::AddressFile ? RecoveredTable::Outcome::OntoTheFile
                                                : RecoveredTable::Outcome::AsAWhole);
    // Exactly what the user last saw: the sort kept, each number on its
    // own person, no entry of the changed file mixed in.
    QCOMPARE(GridFixture::rows(shown), lastSeen);
}

// A record of the release before (no copy of its own) restored from the
// previous version goes on in the new run, which crashes too; two more
// saves over the file later, its changes still come back whole.
void TestRecoveredTable::restoredRecordKeepsItsContentFromThenOn()
{
    writeAll(m_path, Start);
    AddressGrid session;
    const FileVersion version = AddressFile::LoadStringGridFromFile(session, m_path).version;
    {
        RecoveryRecord record(m_path, version);
        session.setJournal(&record);
        session.setCells(2, 2, u"0171 Adam neu");
        session.setJournal(nullptr);
        record.flush();
    }
    {
        const std::vector<AbandonedRecord> left = AbandonedRecord::find(m_path);
        QCOMPARE(left.size(), size_t(1));
        QVERIFY(QFile::remove(left[0].ownCopy()));
    }
    saveOver(m_path, "Cleo");
    Rows lastSeen;
    {
        std::vector<AbandonedRecord> found = AbandonedRecord::find(m_path);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].base(), Base::PreviousVersion);
        AddressGrid shown;
        const FileVersion loaded = AddressFile::LoadStringGridFromFile(shown, m_path).version;
        QCOMPARE(RecoveredTable::restore(found[0], shown, loaded),
                 RecoveredTable::Outcome::AsAWhole);
        RecoveryRecord next(m_path, loaded);
        next.adopt(found[0]);
        shown.setJournal(&next);
        NameSort::SortStringGridByName(shown);
        shown.setCells(2, 3, u"0172 Zora neu");
        shown.setJournal(nullptr);
        next.flush();
        lastSeen = GridFixture::rows(shown);
    }
    saveOver(m_path, "Ute");
    saveOver(m_path, "Xaver");

    std::vector<AbandonedRecord> found = AbandonedRecord::find(m_path);
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found[0].base(), Base::OwnCopy);
    AddressGrid shown;
    const FileVersion loaded = AddressFile::LoadStringGridFromFile(shown, m_path).version;
    RecoveredTable::restore(found[0], shown, loaded);
    QCOMPARE(GridFixture::rows(shown), lastSeen);
}

QTEST_GUILESS_MAIN(TestRecoveredTable)
#include "tst_recoveredtable.moc"
