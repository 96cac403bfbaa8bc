#include "ContentDigest.h"
#include "SyncStatusFile.h"
#include "WindowFixture.h"

#include <QTest>

using namespace Qt::StringLiterals;

// "Ja" keeps the sync status in step with the address file it saves: each
// contact stays with its row through the window's edits and sorts. Without
// an account, nothing of this happens.
class TestSyncSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void jaKeepsTheStatusInStep();
    void withoutAccountNoStatusAppears();

private:
    bool closeWithJa(Windows& windows);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

namespace {

const QByteArray Book = HeaderLine + "1|Bert|030 2||||\r\n2|Anna|030 1||||\r\n3|Carla|||||\r\n";

std::uint64_t digestOf(const QByteArray& bytes)
{
    ContentDigest digest;
    digest.add(bytes.constData(), size_t(bytes.size()));
    return digest.result();
}

SyncRecord record(const QString& uid, int row, const Contact& contact)
{
    SyncRecord r;
    r.uid = uid;
    r.href = uid + u".vcf"_s;
    r.etag = u"e-"_s + uid;
    r.place = SyncRecord::Place::Row;
    r.row = row;
    r.synced = r.saved = FileForm::hashes(contact);
    return r;
}

} // namespace

void TestSyncSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(u"Ordalis.tamru"_s);
}

bool TestSyncSave::closeWithJa(Windows& windows)
{
    ModalAnswer question(u"SaveQuestion"_s, u"&Ja"_s);
    return windows.main().close() && question.seen();
}

void TestSyncSave::jaKeepsTheStatusInStep()
{
    writeFile(m_path, Book);
    const Contact bert{u"Bert"_s, u"030 2"_s, {}, {}, {}};
    const Contact anna{u"Anna"_s, u"030 1"_s, {}, {}, {}};
    const Contact carla{u"Carla"_s, {}, {}, {}, {}};
    SyncStatus status;
    status.account = {u"file:///tmp/buch"_s, u"anna"_s, u"file:///tmp/buch"_s, u"buch"_s, {}};
    status.states.push_back(
        {digestOf(Book),
         u"tok"_s,
         {record(u"b"_s, 1, bert), record(u"a"_s, 2, anna), record(u"c"_s, 3, carla)}});
    SyncStatusFile::write(m_path, status);

    {
        Windows windows(m_path);
        QVERIFY(windows.show());
        AddressGrid& grid = windows.grid();
        // Sorted by name (Anna, Bert, Carla), Bert's number edited, Carla's
        // row emptied, a row added.
        grid.permuteDataRows({1, 0, 2});
        grid.setCells(2, 2, u"030 22"_s);
        grid.setCells(1, 3, QString());
        grid.addRow();
        grid.setCells(1, 4, u"Dora"_s);
        QVERIFY(closeWithJa(windows));
    }
    const QByteArray saved = readFile(m_path);
    QCOMPARE(saved, HeaderLine + "1|Anna|030 1||||\r\n2|Bert|030 22||||\r\n3||||||\r\n"
                                 "4|Dora|||||\r\n");

    const std::optional<SyncStatus> after = SyncStatusFile::read(m_path);
    QVERIFY(after);
    QCOMPARE(after->states.size(), size_t(1));
    const SyncState& state = after->states[0];
    QCOMPARE(state.fileDigest, digestOf(saved));
    QCOMPARE(state.token, u"tok"_s);
    QCOMPARE(state.records.size(), size_t(3));
    // Bert: row 2, what it holds now saved, what the last sync said kept.
    QCOMPARE(state.records[0].place, SyncRecord::Place::Row);
    QCOMPARE(state.records[0].row, 2);
    QCOMPARE(state.records[0].saved, FileForm::hashes({u"Bert"_s, u"030 22"_s, {}, {}, {}}));
    QCOMPARE(state.records[0].synced, FileForm::hashes(bert));
    // Anna: row 1, unchanged.
    QCOMPARE(state.records[1].row, 1);
    QCOMPARE(state.records[1].saved, FileForm::hashes(anna));
    // Carla's row was emptied: deleted here, for the next sync to remove.
    QCOMPARE(state.records[2].place, SyncRecord::Place::DeletedHere);
}

void TestSyncSave::withoutAccountNoStatusAppears()
{
    writeFile(m_path, Book);
    {
        Windows windows(m_path);
        QVERIFY(windows.show());
        windows.grid().setCells(2, 1, u"030 22"_s);
        QVERIFY(closeWithJa(windows));
    }
    QVERIFY(readFile(m_path) != Book);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"Ordalis.tamru"_s, u"Ordalis.tamru.bak"_s}));
}

QTEST_MAIN(TestSyncSave)
#include "tst_syncsave.moc"
