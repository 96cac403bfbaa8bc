/*
 * Interrupts one fixed scenario at many points and checks that the following sync still reaches
 * the result of an undisturbed run. prepare builds the scenario, reference runs it once without
 * trouble and counts its requests and writes, and those counts decide how many data rows the
 * interruption tests get. Each of these tests ends in finishAndCompare. The deletion guard is
 * tested apart from that, with books of plain numbered entries.
 */
#include "ContentDigest.h"
#include "SyncEngine.h"
#include "SyncFixture.h"

using namespace Qt::StringLiterals;

// A sync cut off at any point (the server gone, an answer lost, the
// program killed around its save) leaves the address file and the status
// as they were, and the next sync ends where an uninterrupted one would
// have: nothing doubled, nothing lost. Mass deletions wait for --force.
class TestSyncFailure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverGoneHalfWay_data();
    void serverGoneHalfWay();
    void answerLost_data();
    void answerLost();
    void killedAroundTheSave_data();
    void killedAroundTheSave();
    void deletionGuard_data();
    void deletionGuard();
};

namespace {

QList<Contact> entries(int count, const QString& stem)
{
    QList<Contact> list;
    for (int i = 0; i < count; ++i)
        list.append(
            {stem + u' ' + QString::number(i + 1), u"030 "_s + QString::number(i + 1), {}, {}, {}});
    return list;
}

// A book synced once, then changed on both sides in every way a sync
// meets: edits in other cells and in the same one, entries new on each
// side and the same person new on both, removals each way, a removal here
// of one changed there.
void prepare(SyncFixture& fixture)
{
    fixture.writeRows(entries(6, u"Kontakt"_s));
    QVERIFY(fixture.sync().ok);
    fixture.inWindow([](AddressGrid& grid) {
        // setCell counts cells from 1, editOnServer below from 0: Kontakt 1 gets its address here
        // and its info there, which merge, while both sides change the number of Kontakt 2, which
        // clashes. Kontakt 5 stays untouched.
        SyncFixture::setCell(grid, u"Kontakt 1"_s, 3, u"Weg 1"_s);
        SyncFixture::setCell(grid, u"Kontakt 2"_s, 2, u"030 22"_s);
        SyncFixture::emptyRow(grid, u"Kontakt 3"_s);
        SyncFixture::emptyRow(grid, u"Kontakt 6"_s);
        GridContacts::append(grid, {{u"Neu Hier"_s, u"089 1"_s, {}, {}, {}},
                                    {u"Dora Dorn"_s, u"030 7"_s, {}, {}, u"von hier"_s}});
    });
    fixture.editOnServer(u"Kontakt 1"_s, 4, u"Info dort"_s);
    fixture.editOnServer(u"Kontakt 2"_s, 1, u"030 99"_s);
    fixture.editOnServer(u"Kontakt 6"_s, 3, u"01.01.2000"_s);
    fixture.book.drop(fixture.hrefOf(u"Kontakt 4"_s));
    fixture.book.put(u"neu.vcf"_s,
                     CardPatch::fresh({u"Neu Dort"_s, u"040 1"_s, {}, {}, {}}, u"neu-dort"_s));
    fixture.book.put(
        u"dora.vcf"_s,
        CardPatch::fresh({u"dora dorn"_s, u"030 7; 0171 7"_s, {}, u"07.07.1977"_s, {}}, u"dora"_s));
}

// What an undisturbed sync of the prepared scenario yields: the sorted rows, and the traffic of
// that one sync.
struct Reference
{
    QList<Contact> result;
    int requests = 0;
    int writes = 0;
};

Reference reference()
{
    SyncFixture fixture;
    prepare(fixture);
    // The counters already include the first sync inside prepare, so only the difference belongs
    // to the sync measured here.
    const int requests = fixture.book.requests;
    const int writes = fixture.book.creates + fixture.book.updates + fixture.book.removes;
    const SyncFixture::Outcome outcome = fixture.sync();
    // QVERIFY returns without a value and cannot be used in a function that returns one, so a
    // failure ends the program.
    if (!outcome.ok)
        qFatal("%s", qPrintable(outcome.error));
    Reference reference;
    reference.result = SyncFixture::sorted(fixture.rows());
    reference.requests = fixture.book.requests - requests;
    reference.writes = fixture.book.creates + fixture.book.updates + fixture.book.removes - writes;
    return reference;
}

// After a sync that failed: one that succeeds ends where the reference
// did, and a third finds nothing to do.
void finishAndCompare(SyncFixture& fixture, const Reference& expected)
{
    const SyncFixture::Outcome again = fixture.sync();
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(SyncFixture::sorted(fixture.rows()), expected.result);
    QCOMPARE(SyncFixture::sorted(fixture.serverContacts()), expected.result);
    const SyncFixture::Outcome third = fixture.sync();
    QVERIFY2(third.ok, qPrintable(third.error));
    QVERIFY(!third.summary.changedAnything());
}

// Has to be the same digest that the save passes to saving(), or stateFor would not recognise the
// file.
std::uint64_t digestOf(const QByteArray& bytes)
{
    ContentDigest digest;
    digest.add(bytes.constData(), size_t(bytes.size()));
    return digest.result();
}

} // namespace

void TestSyncFailure::serverGoneHalfWay_data()
{
    QTest::addColumn<int>("requests");
    const Reference expected = reference();
    QVERIFY(expected.requests > 5);
    // Stops one short of the full count: if the sync needs 20 requests, letting 19 through still
    // cuts off the last, while 20 would let it succeed and the expected failure would not come.
    for (int n = 0; n < expected.requests; ++n)
        QTest::addRow("after %d requests", n) << n;
}

void TestSyncFailure::serverGoneHalfWay()
{
    QFETCH(int, requests);
    // Static, so the reference sync runs once for all data rows and not again for each.
    static const Reference expected = reference();

    SyncFixture fixture;
    prepare(fixture);
    const QByteArray file = fixture.fileBytes();
    const QByteArray status = fixture.statusBytes();
    // Set only after prepare, whose own sync must go through. The value -1 below turns the failure
    // off again.
    fixture.book.failAfter = requests;
    const SyncFixture::Outcome failed = fixture.sync();
    QVERIFY(!failed.ok);
    QCOMPARE(failed.error, u"Der Server antwortet nicht."_s);
    QCOMPARE(fixture.fileBytes(), file);
    QCOMPARE(fixture.statusBytes(), status);

    fixture.book.failAfter = -1;
    finishAndCompare(fixture, expected);
}

void TestSyncFailure::answerLost_data()
{
    QTest::addColumn<int>("write");
    const Reference expected = reference();
    QVERIFY(expected.writes > 5);
    for (int n = 0; n < expected.writes; ++n)
        QTest::addRow("answer of write %d", n + 1) << n;
}

void TestSyncFailure::answerLost()
{
    QFETCH(int, write);
    static const Reference expected = reference();

    SyncFixture fixture;
    prepare(fixture);
    const QByteArray file = fixture.fileBytes();
    // Counts from 0, so 0 loses the answer to the first write. The server has carried out that
    // write while the sync fails, and the next one must recognise it instead of repeating it.
    // Nothing resets this before finishAndCompare, so the book must lose a single answer and then
    // reply normally.
    fixture.book.loseAnswerAfter = write;
    const SyncFixture::Outcome failed = fixture.sync();
    QVERIFY(!failed.ok);
    QCOMPARE(fixture.fileBytes(), file);
    finishAndCompare(fixture, expected);
}

void TestSyncFailure::killedAroundTheSave_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("after the server's writes") << u"written"_s;
    QTest::newRow("after the status's first write, before the file") << u"status"_s;
    QTest::newRow("after the file, before the status's last write") << u"file"_s;
}

void TestSyncFailure::killedAroundTheSave()
{
    QFETCH(QString, moment);
    static const Reference expected = reference();

    SyncFixture fixture;
    prepare(fixture);
    const QByteArray before = fixture.fileBytes();
    {
        // The steps of FileSync, left at the chosen moment.
        AddressGrid grid;
        const LoadResult loaded = AddressFile::LoadStringGridFromFile(grid, fixture.file());
        const std::unique_ptr<SyncTracking> tracking =
            SyncTracking::afterLoadOrThrow(grid, fixture.file(), loaded);
        // The server's writes happen here, before anything is saved locally. For "written" the
        // block ends after this, with the server ahead of both file and status.
        SyncEngine::run(grid, *tracking, fixture.book, false);
        struct Killed
        {};
        try {
            if (moment != u"written")
                AddressFile::SaveStringGridToFile(grid, fixture.file(), &loaded.version,
                                                  [&](const AddressFile::Written& written) {
                                                      // The save calls this before the new file is in
                                                      // place, so throwing for "status" leaves the new
                                                      // status beside the old file. For "file" the save
                                                      // completes, but the status's closing write never
                                                      // follows.
                                                      tracking->saving(grid, written.digest);
                                                      if (moment == u"status")
                                                          throw Killed();
                                                  });
        } catch (const Killed&) {
        }
    }
    // Compares two truths: the bytes are unchanged for "written" and "status", and must have
    // changed for "file".
    QCOMPARE(fixture.fileBytes() == before, moment != u"file");
    // Whichever file the kill left, the status holds its state.
    const std::optional<SyncStatus> status = SyncStatusFile::read(fixture.file());
    QVERIFY(status);
    // The status written by saving() meets the old file in one case and the new file in another,
    // so it has to hold a state for both digests.
    QVERIFY(status->stateFor(digestOf(fixture.fileBytes())));
    finishAndCompare(fixture, expected);
}

void TestSyncFailure::deletionGuard_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("deletedHere");
    QTest::addColumn<int>("deletedThere");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("12 of 20 here") << 20 << 12 << 0 << "12 Kontakte auf dem Server";
    QTest::newRow("12 of 20 on the server") << 20 << 0 << 12 << "12 Einträge in der Adressdatei";
    // The limit is passed only by more than 10 deletions that are also more than a tenth of the
    // book. Here 10 of 20 is half the book but not above 10; in the next row 11 exceeds 10 but not
    // the tenth of 200, which is 20.
    QTest::newRow("10 of 20: not more than 10") << 20 << 10 << 0 << QString();
    QTest::newRow("11 of 200: not more than a tenth") << 200 << 0 << 11 << QString();
    // Three deletions are far below 10, yet a book that is suddenly empty is refused on its own
    // account.
    QTest::newRow("the server's book empty") << 3 << 0 << 3 << "auf einmal leer";
}

void TestSyncFailure::deletionGuard()
{
    QFETCH(int, book);
    QFETCH(int, deletedHere);
    QFETCH(int, deletedThere);
    QFETCH(QString, refusal);

    SyncFixture fixture;
    fixture.writeRows(entries(book, u"Kontakt"_s));
    QVERIFY(fixture.sync().ok);
    fixture.inWindow([&](AddressGrid& grid) {
        for (int i = 0; i < deletedHere; ++i)
            SyncFixture::emptyRow(grid, u"Kontakt "_s + QString::number(i + 1));
    });
    // Drops from the end while the window empties from the start: 12 of 20 there means Kontakt 20
    // down to 9. The two ranges must not overlap, or the count left below would be wrong.
    for (int i = 0; i < deletedThere; ++i)
        fixture.book.drop(fixture.hrefOf(u"Kontakt "_s + QString::number(book - i)));
    // Taken after the deletions, so the comparison covers the refused sync alone.
    const QByteArray file = fixture.fileBytes();
    const QByteArray status = fixture.statusBytes();
    const qsizetype cards = fixture.book.size();

    const SyncFixture::Outcome outcome = fixture.sync();
    const int left = book - deletedHere - deletedThere;
    if (refusal.isEmpty()) {
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(fixture.rows().size(), left);
        QCOMPARE_SIDES(fixture);
        return;
    }
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.error.contains(refusal), qPrintable(outcome.error));
    QVERIFY(outcome.error.contains(u"--force"_s));
    QCOMPARE(fixture.fileBytes(), file);
    QCOMPARE(fixture.statusBytes(), status);
    QCOMPARE(fixture.book.size(), cards);

    // The refusal must have kept the pending deletions, since the forced sync has to carry out
    // every one of them.
    const SyncFixture::Outcome forced = fixture.sync(true);
    QVERIFY2(forced.ok, qPrintable(forced.error));
    QCOMPARE(fixture.rows().size(), left);
    QCOMPARE_SIDES(fixture);
}

QTEST_GUILESS_MAIN(TestSyncFailure)
#include "tst_syncfailure.moc"
