/*
 * Builds one sample status in memory, turns it into bytes or a file through SyncStatusFile, and
 * compares what comes back. The parsing tests work on bytes alone: they damage the serialized
 * sample in one place and expect a UserError naming the line and the file. The file tests write to
 * a real temporary folder and check path, mode and folder contents, once with the folder closed to
 * writing. Before each test function and each data row, init() supplies a fresh folder and points
 * the state folder into it, so no case sees another's files.
 */
#include "AddressFileFixture.h"
#include "ChildProcess.h"
#include "ContentDigest.h"
#include "SideFolder.h"
#include "SyncStatusFile.h"
#include "UserError.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The sync status beside the address file: read back as written, private,
// and never mistaken for a status without contacts when it is damaged.
class TestSyncStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readsBackWhatWasWritten();
    void forgivesLineEndsWithCarriageReturns();
    void damageIsReported_data();
    void damageIsReported();
    void newerVersionIsLeftAlone();
    void privateFileBesideTheAddressFile();
    void readOnlyFolderKeepsItInTheStateFolder();
    void noAccountMeansNoFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a path: init() doesn't create the file. Tests that need an address file write it
    // themselves; the parsing tests use the path just for the error text.
    QString m_file;
};

namespace {

// Different seeds give values that don't overlap, so a mixed-up field or contact shows in a
// comparison: seed 1 yields 31 to 35, seed 2 yields 62 to 66. The saved values start equal to the
// synced ones.
SyncRecord record(const QString& uid, SyncRecord::Place place, int row, std::uint64_t seed)
{
    SyncRecord r;
    r.uid = uid;
    r.href = u"/adressbuch/"_s + uid + u".vcf"_s;
    r.etag = u"\"etag-"_s + uid + u'"';
    r.place = place;
    r.row = row;
    for (int c = 0; c < 5; ++c)
        r.synced[size_t(c)] = r.saved[size_t(c)] = seed * 31 + std::uint64_t(c);
    return r;
}

// Every kind of field a status holds: blanks, percent signs, a lone "-",
// non-Latin text, an empty etag and token, both states of a save.
SyncStatus sample()
{
    SyncStatus status;
    status.account = {u"https://dav.example.org/"_s, u"anna müller"_s,
                      u"https://dav.example.org/anna/kontakte 100%/"_s, u"-"_s, u"ab12cd34"_s};
    SyncState newer;
    newer.fileDigest = 0xfedcba9876543210ull;
    newer.token = u"http://radicale.org/ns/sync/42"_s;
    newer.records.push_back(record(u"łukasz-1"_s, SyncRecord::Place::Row, 1, 1));
    newer.records.push_back(record(u"b"_s, SyncRecord::Place::DeletedHere, 0, 2));
    newer.records.push_back(record(u"c"_s, SyncRecord::Place::Unlocated, 0, 3));
    newer.records.back().etag.clear();
    newer.records.push_back(record(u"d"_s, SyncRecord::Place::Row, 7, 4));
    newer.records.back().saved[2] = 0;
    // Copied before the changes below, so the older state shares contacts 1 to 3 with the newer
    // one and lacks only "d". The damage rows rely on these counts, four contacts and then three.
    SyncState older = newer;
    older.fileDigest = 1;
    older.token.clear();
    older.records.pop_back();
    status.states = {newer, older};
    return status;
}

// Changes the first occurrence only, so a pattern has to occur first in the line that a test means
// to damage.
QByteArray replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = bytes.indexOf(from);
    if (at < 0)
        return "<" + from + " not found>";
    return bytes.replace(at, from.size(), to);
}

// The status with its last line's digest made to fit again: damage that
// a digest alone would not show.
QByteArray resealed(const QByteArray& bytes)
{
    // The digest covers every byte before the last "ende ", so this has to run after the damage is
    // done, not before.
    const qsizetype end = bytes.lastIndexOf("ende ");
    QByteArray content = bytes.first(end);
    ContentDigest digest;
    digest.add(content.constData(), size_t(content.size()));
    // Hexadecimal conversion drops leading zeros; the padding restores the fixed width of 16
    // digits, so 0x1f becomes 000000000000001f.
    return content + "ende " + QByteArray::number(digest.result(), 16).rightJustified(16, '0') +
           '\n';
}

} // namespace

void TestSyncStatus::init()
{
    // Assigning the new folder destroys the previous one, which deletes its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(u"Ordalis.tamru"_s);
    // The folder "state" is only named here, not created, so a test that lists the temporary
    // folder sees it only if something was written there.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(u"state"_s)));
}

void TestSyncStatus::readsBackWhatWasWritten()
{
    const SyncStatus status = sample();
    const QByteArray bytes = SyncStatusFile::serialized(status);
    QCOMPARE(SyncStatusFile::parsed(bytes, m_file), status);
    // Nothing but printable ASCII: the words are encoded.
    for (const char c : bytes)
        QVERIFY2(c == '\n' || (c >= 0x20 && c < 0x7F), bytes.constData());
    // Compares addresses, not contents: the result has to point into this status's own list.
    // Digest 1 belongs to the second state, and an unknown digest gives null.
    QCOMPARE(status.stateFor(1), &status.states[1]);
    QCOMPARE(status.stateFor(2), nullptr);
    QCOMPARE(status.fallbackState(), &status.states[1]);
}

void TestSyncStatus::forgivesLineEndsWithCarriageReturns()
{
    QByteArray bytes = SyncStatusFile::serialized(sample());
    // Each line end becomes two, so blank lines appear as well as carriage returns. Neither may
    // upset the digest check or the contact counts.
    bytes.replace("\n", "\r\n\r\n");
    QCOMPARE(SyncStatusFile::parsed(bytes, m_file), sample());
}

void TestSyncStatus::damageIsReported_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");

    const QByteArray good = SyncStatusFile::serialized(sample());
    const QList<QByteArray> lines = good.split('\n');
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("not a status") << QByteArray("Hallo\n") << 1;
    QTest::newRow("cut before the end") << good.first(good.lastIndexOf("ende")) << 11;
    QTest::newRow("cut in the middle of a line") << good.first(good.indexOf("\nk ") + 20) << 3;
    QTest::newRow("a changed byte") << replaced(good, "anna", "anne") << 12;
    QTest::newRow("a line lost") << QByteArray(good).remove(good.indexOf("k b"),
                                                            lines[4].size() + 1)
                                 << 7;
    QTest::newRow("more after the end") << good + "k x\n" << 13;
    QTest::newRow("fewer contacts than counted") << resealed(replaced(good, " 4\n", " 5\n")) << 8;
    QTest::newRow("a short hash") << resealed(replaced(good, "fedcba9876543210", "fedcba98")) << 3;
    QTest::newRow("a bad escape") << resealed(replaced(good, "%C3%BC", "%C3%X")) << 2;
    QTest::newRow("a raw blank in a word") << resealed(replaced(good, "anna%20m", "anna  m")) << 2;
    QTest::newRow("no valid UTF-8") << resealed(replaced(good, "%C3%BC", "%FF")) << 2;
    QTest::newRow("row 0") << resealed(replaced(good, "%22 1 0", "%22 0 0")) << 4;
    QTest::newRow("two contacts in one row")
        << resealed(replaced(good, "%2Dd%22 7 ", "%2Dd%22 1 ")) << 7;
    QTest::newRow("two contacts with one href")
        << resealed(replaced(good, "/b.vcf", "/c.vcf")) << 6;
    QTest::newRow("three states") << resealed(good.first(good.lastIndexOf("ende")) +
                                              good.sliced(good.indexOf("stand"),
                                                          good.lastIndexOf("ende") -
                                                              good.indexOf("stand")))
                                  << 12;
}

void TestSyncStatus::damageIsReported()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    try {
        const SyncStatus status = SyncStatusFile::parsed(bytes, m_file);
        QFAIL(qPrintable(u"read as a status of "_s + QString::number(status.states.size()) +
                         u" states"_s));
    } catch (const UserError& error) {
        QVERIFY2(error.text().contains(u"ist beschädigt (Zeile "_s + QString::number(line) + u')'),
                 qPrintable(error.text()));
        QVERIFY(error.text().contains(m_file));
    }
}

void TestSyncStatus::newerVersionIsLeftAlone()
{
    QByteArray bytes = SyncStatusFile::serialized(sample());
    // Deliberately not resealed: the version has to be judged before the digest, or a newer file
    // would be reported as damaged.
    bytes.replace("Ordalis-Abgleich 1", "Ordalis-Abgleich 2");
    // The try block below passes silently if nothing is thrown, so this line is what proves that
    // the exception comes.
    QVERIFY_THROWS_EXCEPTION(UserError, SyncStatusFile::parsed(bytes, m_file));
    try {
        SyncStatusFile::parsed(bytes, m_file);
    } catch (const UserError& error) {
        QVERIFY2(error.text().contains(u"neueren Ordalis-Version"_s), qPrintable(error.text()));
    }
}

void TestSyncStatus::privateFileBesideTheAddressFile()
{
    AddressFileFixture::writeAll(m_file, AddressFileFixture::HeaderLine);
    // A file the whole group may read does not make the status readable.
    QVERIFY(::chmod(QFile::encodeName(m_file).constData(), 0664) == 0);
    SyncStatusFile::write(m_file, sample());
    const QString path = m_file + u".sync"_s;
    QCOMPARE(SyncStatusFile::pathFor(m_file), path);
    struct stat info
    {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, 0600u);
    QCOMPARE(SyncStatusFile::read(m_file), std::optional<SyncStatus>(sample()));
    // Replaced whole, and no scratch file left beside it.
    SyncStatus next = sample();
    next.states.pop_back();
    SyncStatusFile::write(m_file, next);
    QCOMPARE(SyncStatusFile::read(m_file), std::optional<SyncStatus>(next));
    // The exact list also shows that no state folder was made while the address file's own folder
    // could be written.
    QCOMPARE(AddressFileFixture::entriesOf(m_dir->path()),
             QStringList({u"Ordalis.tamru"_s, u"Ordalis.tamru.sync"_s}));
    SyncStatusFile::remove(m_file);
    QCOMPARE(SyncStatusFile::read(m_file), std::nullopt);
}

void TestSyncStatus::readOnlyFolderKeepsItInTheStateFolder()
{
    const QString folder = m_dir->filePath(u"nurlesen"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u"/Ordalis.tamru"_s;
    AddressFileFixture::writeAll(file, AddressFileFixture::HeaderLine);
    // The super-user can write despite mode 0555, so the child has to give up that identity. The
    // plain user then needs to own the temporary folder to get into it, and the state folder to
    // write there.
    if (::geteuid() == 0) {
        const QString state = m_dir->filePath(u"state"_s);
        QVERIFY(QDir().mkpath(state));
        for (const QString& path : {m_dir->path(), folder, file, state})
            QVERIFY(::chown(QFile::encodeName(path).constData(), PlainUser, PlainGroup) == 0);
    }
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    // Runs in a child process so that the change of user doesn't last in the test itself. The exit
    // code tells which step failed: 1 the change of user, 2 the place, 3 the content, 4 the
    // removal.
    const int code = inChild([&] {
        if (!becomePlainUser())
            return 1;
        SyncStatusFile::write(file, sample());
        const QString expected =
            SideFolder::stateFolder(false) + u'/' + SideFolder::standIn(file) + u".sync"_s;
        if (SyncStatusFile::pathFor(file) != expected || !QFile::exists(expected))
            return 2;
        if (SyncStatusFile::read(file) != std::optional<SyncStatus>(sample()))
            return 3;
        SyncStatusFile::remove(file);
        return QFile::exists(expected) ? 4 : 0;
    });
    // Comes before the comparisons, which leave the function on failure; a folder still closed to
    // writing could not be emptied when the temporary folder is deleted.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QCOMPARE(code, 0);
    QCOMPARE(AddressFileFixture::entriesOf(folder), QStringList{u"Ordalis.tamru"_s});
}

void TestSyncStatus::noAccountMeansNoFile()
{
    AddressFileFixture::writeAll(m_file, AddressFileFixture::HeaderLine);
    QCOMPARE(SyncStatusFile::read(m_file), std::nullopt);
    // Removing a status that doesn't exist has to pass without an exception and leave the folder
    // as it was.
    SyncStatusFile::remove(m_file);
    QCOMPARE(AddressFileFixture::entriesOf(m_dir->path()), QStringList{u"Ordalis.tamru"_s});
}

QTEST_GUILESS_MAIN(TestSyncStatus)
#include "tst_syncstatus.moc"
