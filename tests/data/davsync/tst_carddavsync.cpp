/*
 * Runs whole syncs between an address file and a Radicale book, then compares the file's rows, the
 * cards in the server's storage folder and the requests that the proxy recorded. Server, proxy and
 * phone client are shared by the whole suite, while init gives each test, and each row of test
 * data, a new fixture with its own book and temporary folder. A typical test reaches a common
 * state through startSynced, changes one or both sides, syncs and compares, then often syncs again
 * to see that nothing more is written. The request record is cleared at the start of a sync, so
 * counts have to be read before the next one.
 */
#include "ContactExport.h"
#include "DavSyncFixture.h"
#include "NameSort.h"
#include "SyncEngine.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

// The sync against a real CardDAV server (Radicale) through a proxy that
// counts what reaches it: every change on either side arrives on the
// other, nothing is sent twice or lost, and what the server does of its
// own (rewriting cards, forgetting tokens, going away, losing an answer)
// costs neither a duplicate nor a second upload.
class TestCardDavSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase once, and init and cleanup around each test function and each of
    // its data rows. A slot ending in `_data` fills the table that QFETCH reads in the slot of the
    // same name.
    void initTestCase();
    void init();
    void cleanup();

    void firstSync_data();
    void firstSync();
    void changes_data();
    void changes();
    void sameFiveCellsTwiceOneDeleted();
    void sortAndSaveWriteNothing();
    void richCardKeptOnTheServer();
    void lookAlikeNotSentBack();
    void rejectedToken();
    void fileEditedOutside();
    void serverStoppedMidway_data();
    void serverStoppedMidway();
    void lostAnswer_data();
    void lostAnswer();
    void deletionGuard_data();
    void deletionGuard();
    void rewritingServer_data();
    void rewritingServer();
    void exportedCardChangedOnThePhone();
    void cardMovedWhileChangedHere();

private:
    DavSyncFixture& fixture() { return *m_fixture; }
    void startSynced(const QStringList& rows);

    // Members are destroyed in reverse order, so the fixture, which holds references to server,
    // proxy and phone, goes before them. Keep it declared last of these four.
    RadicaleServer m_server;
    std::unique_ptr<DavProxy> m_proxy;
    std::unique_ptr<PhoneClient> m_phone;
    std::unique_ptr<DavSyncFixture> m_fixture;
    // Rises with each init and is never reset, so no test meets cards left in the book of an
    // earlier one.
    int m_books = 0;
};

namespace {

// One entry with all five cells, one with only two, one with an empty cell in the middle. They
// carry no trailing bars, because DavSyncFixture::cells() cuts those off and the comparisons are
// textual. The names differ, since the change notation finds entries by name.
const QStringList Book{
    "Anna Alt|030 1|Weg 1, 10115 Berlin|01.02.1980|Notiz A",
    "Bert Berg|030 2",
    "Carla Christ|030 3|Platz 3||Info C",
};

// Puts an expected list in the order that DavSyncFixture::rows() and cards() return, so the
// comparisons ignore the order of rows and cards.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The entry a conflict leaves beside the original, with the note in the fifth cell. "Bert Berg|030
// 23" has one bar, so 4 - 1 = 3 more are put in before the note. With four bars the note directly
// follows the text already in the info cell. `cells` needs one to four bars, as first() may not
// ask for more than the three there are.
QString conflictEntry(const QString& cells)
{
    return cells + u"|||"_s.first(4 - cells.count(u'|')) + SyncEngine::conflictNote();
}

// The UIDs of the cards in a vCard file, in order.
QStringList uidsIn(const QByteArray& vcards)
{
    QStringList uids;
    // The multiline option lets ^ and $ match at each line, so one pass finds the UIDs of all
    // cards. A UID property with parameters before its colon would not match.
    const QRegularExpression uid(u"^UID:(.*)$"_s, QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : uid.globalMatch(QString::fromUtf8(vcards)))
        uids.append(match.captured(1).trimmed());
    return uids;
}

// The server's book around a sync, stopping the server just before the
// `nth` call of the kind `call` ("list", "fetch", "create", "update",
// "remove").
class StoppingBook final : public RemoteBook
{
public:
    // Takes over the real book, but only refers to the server and to `stopped`, which both have to
    // outlive it. The flag belongs to the caller because this object is already destroyed when
    // DavSyncFixture::sync() returns.
    StoppingBook(std::unique_ptr<RemoteBook> book, RadicaleServer& server, QString call, int nth,
                 bool& stopped)
        : m_book(std::move(book))
        , m_server(server)
        , m_call(std::move(call))
        , m_nth(nth)
        , m_stopped(stopped)
    {}

    Changes changesSince(const QString& token) override
    {
        // The step comes before the call is passed on, here and in the methods below, so the
        // chosen call itself is the first to meet the stopped server.
        step(u"list"_s);
        return m_book->changesSince(token);
    }
    QList<Card> fetch(const QStringList& hrefs) override
    {
        step(u"fetch"_s);
        return m_book->fetch(hrefs);
    }
    Written create(const QString& name, const QByteArray& vcard) override
    {
        step(u"create"_s);
        return m_book->create(name, vcard);
    }
    Written update(const QString& href, const QString& etag, const QByteArray& vcard) override
    {
        step(u"update"_s);
        return m_book->update(href, etag, vcard);
    }
    Written remove(const QString& href, const QString& etag) override
    {
        step(u"remove"_s);
        return m_book->remove(href, etag);
    }

private:
    void step(const QString& call)
    {
        // The order of the two conditions matters: m_seen counts only calls of the chosen kind.
        // With "create" and 2, the first create passes with m_seen at 1, and the second stops the
        // server. Later calls count past m_nth, so the stop happens once.
        if (call == m_call && ++m_seen == m_nth) {
            m_server.stop();
            m_stopped = true;
        }
    }

    std::unique_ptr<RemoteBook> m_book;
    RadicaleServer& m_server;
    QString m_call;
    int m_nth;
    int m_seen = 0;
    bool& m_stopped;
};

} // namespace

void TestCardDavSync::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // The proxy needs the port of the running server, so the server is started first.
    m_proxy = std::make_unique<DavProxy>(m_server.port());
    QVERIFY(m_proxy->isRunning());
    // The phone is given the server's own address, not the proxy's, so its edits are not among the
    // requests counted for a sync.
    m_phone = std::make_unique<PhoneClient>(m_server.url(), m_server.user(), m_server.password());
}

void TestCardDavSync::init()
{
    // serverStoppedMidway takes the server down and may fail before it starts it again. In the
    // usual case the server is still running here, so start() has to succeed then too.
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // The proxy outlives the single test, and rewritingServer leaves its modes switched on.
    // Without this reset they would distort the tests after it.
    for (const QString& mode : {u"drop-put-answer"_s, u"strip-etag"_s, u"rewrite-put"_s})
        m_proxy->set(mode, false);
    // Gives paths such as "/<user>/buch1/". The slashes at both ends are needed: the fixture
    // appends card names directly to the book, and the book directly to the storage root.
    m_fixture = std::make_unique<DavSyncFixture>(
        m_server, *m_proxy, *m_phone, u"/%1/buch%2/"_s.arg(m_server.user()).arg(++m_books));
}

void TestCardDavSync::cleanup()
{
    m_fixture.reset();
}

// Brings file and book to the same state and leaves the status of a finished sync behind. The book
// is empty before, so each row has to count as added on the server. Rows must be given without
// trailing bars, or the last comparison fails.
void TestCardDavSync::startSynced(const QStringList& rows)
{
    fixture().writeRows(rows);
    const DavSyncFixture::Outcome first = fixture().sync();
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(first.summary.server.added, int(rows.size()));
    QCOMPARE(fixture().cards(), sorted(rows));
}

void TestCardDavSync::firstSync_data()
{
    QTest::addColumn<bool>("up");

    QTest::newRow("up into an empty book") << true;
    QTest::newRow("down into an empty file") << false;
}

// The whole book goes across, each card carrying the UID an export gives
// its entry before and after; the second sync writes nothing.
void TestCardDavSync::firstSync()
{
    QFETCH(bool, up);

    QStringList exported;
    // The UIDs are taken before the first sync, so that the export made afterwards can be held
    // against them.
    if (up) {
        fixture().writeRows(Book);
        AddressGrid grid;
        AddressFile::LoadStringGridFromFile(grid, fixture().file());
        exported =
            uidsIn(ContactExport::bytes(GridContacts::all(grid), ContactExport::Format::VCard30));
    } else {
        fixture().changeOnServer({u'+' + Book[0], u'+' + Book[1], u'+' + Book[2]});
        // On the way down the sync starts with no address file at all and has to create it.
        QVERIFY(!QFile::exists(fixture().file()));
    }
    const DavSyncFixture::Outcome first = fixture().sync();
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(first.summary.server.added, up ? 3 : 0);
    QCOMPARE(first.summary.here.added, up ? 0 : 3);
    QCOMPARE(fixture().requests(u"PUT"_s), up ? 3 : 0);
    QCOMPARE(fixture().rows(), sorted(Book));
    QCOMPARE(fixture().cards(), sorted(Book));

    // An export now gives each entry its card's UID.
    AddressGrid grid;
    const LoadResult loaded = AddressFile::LoadStringGridFromFile(grid, fixture().file());
    // The export below runs on a freshly loaded grid with the tracking set up for it, which is how
    // the UIDs known from the sync can reach the entries.
    const std::unique_ptr<SyncTracking> tracking =
        SyncTracking::afterLoad(grid, fixture().file(), loaded);
    QVERIFY(tracking);
    const QStringList uids =
        uidsIn(ContactExport::bytes(GridContacts::all(grid), ContactExport::Format::VCard30));
    QStringList onServer;
    // Row 0 is the header. The cards are looked up in row order, the order of the export too, so
    // the two lists can be compared place by place.
    for (int row = 1; row < grid.RowCount(); ++row)
        onServer.append(CardPatch::uidOf(fixture().cardOf(grid.Cells(1, row))));
    QCOMPARE(uids, onServer);
    if (up)
        QCOMPARE(uids, exported);
    else
        QCOMPARE(sorted(uids), (QStringList{u"phone-1"_s, u"phone-2"_s, u"phone-3"_s}));

    // Comparing the bytes also catches a second sync that rewrites the file with equal entries in
    // another form.
    const QByteArray file = fixture().fileBytes();
    const DavSyncFixture::Outcome second = fixture().sync();
    QVERIFY2(second.ok, qPrintable(second.error));
    QVERIFY(!second.summary.changedAnything());
    QCOMPARE(fixture().writes(), 0);
    QCOMPARE(fixture().fileBytes(), file);
}

void TestCardDavSync::changes_data()
{
    // `here` and `server` use the notation of changeHere and changeOnServer. `result` is what both
    // sides must hold afterwards, and the counts cover only the one sync that follows the changes.
    QTest::addColumn<QStringList>("here");
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<int>("puts");
    QTest::addColumn<int>("deletes");
    QTest::addColumn<int>("conflicts");

    const QString anna = Book[0];
    const QString bert = Book[1];
    const QString carla = Book[2];
    QTest::newRow("edited here") << QStringList{"Bert Berg.2=030 22"} << QStringList()
                                 << QStringList{anna, "Bert Berg|030 22", carla} << 1 << 0 << 0;
    QTest::newRow("edited on the server")
        << QStringList() << QStringList{"Bert Berg.2=030 22"}
        << QStringList{anna, "Bert Berg|030 22", carla} << 0 << 0 << 0;
    // The phone number only has to come down and the address only has to go up, so a single PUT is
    // enough.
    QTest::newRow("both sides, other cells: merged")
        << QStringList{"Anna Alt.3=Weg 11, 10115 Berlin"} << QStringList{"Anna Alt.2=030 11"}
        << QStringList{"Anna Alt|030 11|Weg 11, 10115 Berlin|01.02.1980|Notiz A", bert, carla} << 1
        << 0 << 0;
    // Two PUTs: one gives Bert's card the number from here, 030 22, and the other creates the
    // additional entry that keeps 030 23 with the note.
    QTest::newRow("both sides, the same cell: both kept")
        << QStringList{"Bert Berg.2=030 22"} << QStringList{"Bert Berg.2=030 23"}
        << QStringList{anna, "Bert Berg|030 22", conflictEntry("Bert Berg|030 23"), carla} << 2 << 0
        << 1;
    QTest::newRow("deleted here") << QStringList{"-Carla Christ"} << QStringList()
                                  << QStringList{anna, bert} << 0 << 1 << 0;
    QTest::newRow("deleted on the server")
        << QStringList() << QStringList{"-Carla Christ"} << QStringList{anna, bert} << 0 << 0 << 0;
    // The server already holds the changed card, so nothing is sent: no DELETE follows, and the
    // entry returns to the file.
    QTest::newRow("deleted here, changed there: back")
        << QStringList{"-Carla Christ"} << QStringList{"Carla Christ.5=Info C2"}
        << QStringList{anna, bert, "Carla Christ|030 3|Platz 3||Info C2"} << 0 << 0 << 0;
    // The card is gone from the server while the row has a newer text, so the row wins over the
    // deletion and one PUT brings the card back.
    QTest::newRow("changed here, deleted there: back on the server")
        << QStringList{"Carla Christ.5=Info C2"} << QStringList{"-Carla Christ"}
        << QStringList{anna, bert, "Carla Christ|030 3|Platz 3||Info C2"} << 1 << 0 << 0;
    QTest::newRow("added on each side")
        << QStringList{"+Dora Dorn|040 4"} << QStringList{"+Emil Ems|050 5"}
        << QStringList{anna, bert, carla, "Dora Dorn|040 4", "Emil Ems|050 5"} << 1 << 0 << 0;
}

void TestCardDavSync::changes()
{
    QFETCH(QStringList, here);
    QFETCH(QStringList, server);
    QFETCH(QStringList, result);
    QFETCH(int, puts);
    QFETCH(int, deletes);
    QFETCH(int, conflicts);

    startSynced(Book);
    fixture().changeHere(here);
    fixture().changeOnServer(server);
    const DavSyncFixture::Outcome outcome = fixture().sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.conflicts, conflicts);
    QCOMPARE(fixture().requests(u"PUT"_s), puts);
    QCOMPARE(fixture().requests(u"DELETE"_s), deletes);
    QCOMPARE(fixture().rows(), sorted(result));
    QCOMPARE(fixture().cards(), sorted(result));

    // Both sides agree now. If the sync had not recorded its own writes properly, they would show
    // up here as new changes.
    const DavSyncFixture::Outcome again = fixture().sync();
    QVERIFY2(again.ok, qPrintable(again.error));
    QVERIFY(!again.summary.changedAnything());
    QCOMPARE(fixture().writes(), 0);
}

void TestCardDavSync::sameFiveCellsTwiceOneDeleted()
{
    // Two rows with identical cells have to become two cards, hence three files for three rows.
    startSynced({Book[1], Book[1], Book[0]});
    QCOMPARE(fixture().cardFiles().size(), 3);
    // rowNamed() returns the first match, so this empties only one of the two equal rows. The
    // other must keep its card: one DELETE, and no PUT to replace a card taken away by mistake.
    fixture().changeHere({u"-Bert Berg"_s});
    const DavSyncFixture::Outcome outcome = fixture().sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(fixture().requests(u"DELETE"_s), 1);
    QCOMPARE(fixture().requests(u"PUT"_s), 0);
    QCOMPARE(fixture().rows(), sorted({Book[0], Book[1]}));
    QCOMPARE(fixture().cards(), sorted({Book[0], Book[1]}));
}

void TestCardDavSync::sortAndSaveWriteNothing()
{
    // Written in reverse order, so that sorting really moves rows. The comparison of the bytes
    // below confirms that the file changed, without which the test would show nothing.
    startSynced({Book[2], Book[1], Book[0]});
    const QByteArray before = fixture().fileBytes();
    fixture().inWindow([](AddressGrid& grid) {
        NameSort::SortStringGridByName(grid, QLocale(QLocale::German, QLocale::Germany));
    });
    QVERIFY(fixture().fileBytes() != before);
    const DavSyncFixture::Outcome outcome = fixture().sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QVERIFY(!outcome.summary.changedAnything());
    // Checks more than writes() does: the book itself must not be created again or have its
    // properties changed either.
    for (const QString& method : {u"PUT"_s, u"DELETE"_s, u"MKCOL"_s, u"PROPPATCH"_s})
        QCOMPARE(fixture().requests(method), 0);
}

void TestCardDavSync::richCardKeptOnTheServer()
{
    // 40 pieces of 36 characters make a value of 1440, far beyond the 75 octets after which vCard
    // lines are usually folded.
    QByteArray photo = "PHOTO;ENCODING=b;TYPE=JPEG:";
    for (int i = 0; i < 40; ++i)
        photo += "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgG";
    const QByteArray card =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ute\r\nFN:Ute Ulm\r\nN:Ulm;Ute;;;\r\n" + photo +
        "\r\nTEL;TYPE=CELL:0171 1\r\nEMAIL;TYPE=HOME:ute@example.org\r\n"
        "EMAIL;TYPE=WORK:ute@firma.example\r\nEMAIL:u.u@example.net\r\n"
        "ORG:Firma GmbH;Einkauf\r\nCATEGORIES:Familie\r\nX-CUSTOM:eigen\r\n"
        "END:VCARD\r\n";
    QVERIFY(m_phone->put(fixture().book() + u"ute.vcf"_s, card, true).ok());
    QVERIFY(fixture().sync().ok);
    // The first sync brought the card into the file. This edit replaces the whole phone cell with
    // two numbers, so the card has to be patched and not merely sent back.
    fixture().changeHere({u"Ute Ulm.2=0171 1 (mobil); 030 5"_s});
    const DavSyncFixture::Outcome outcome = fixture().sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.server.changed, 1);
    QCOMPARE(fixture().requests(u"PUT"_s), 1);

    // As the server keeps it, the folds undone.
    QByteArray stored = fixture().cardFiles().value(u"ute.vcf"_s);
    // A fold is a line break followed by a space. Both kinds of line break are handled, so the
    // check does not depend on how the server ends its lines.
    stored.replace("\r\n ", "").replace("\n ", "");
    // For the photo only the part from the colon on is compared, which leaves the order and
    // spelling of its parameters open.
    for (const QByteArray& kept :
         {photo.sliced(photo.indexOf(':')), QByteArray("ute@example.org"),
          QByteArray("ute@firma.example"), QByteArray("u.u@example.net"),
          QByteArray("ORG:Firma GmbH;Einkauf"), QByteArray("CATEGORIES:Familie"),
          QByteArray("X-CUSTOM:eigen"), QByteArray("UID:ute")})
        QVERIFY2(stored.contains(kept), stored.constData());
    // contains() would also accept a doubled address; the count shows that each of the three is
    // there once.
    QCOMPARE(stored.count("EMAIL"), 3);
    QCOMPARE(CardPatch::read(stored).telefon, u"0171 1 (mobil); 030 5"_s);
    QCOMPARE(fixture().cards(), fixture().rows());
}

void TestCardDavSync::lookAlikeNotSentBack()
{
    QVERIFY(m_phone
                ->put(fixture().book() + u"l.vcf"_s,
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:l\r\nFN:Łukasz Wałęsa\r\n"
                      "N:Wałęsa;Łukasz;;;\r\nTEL:030 7\r\nNOTE:Grüße aus Łódź\r\nEND:VCARD\r\n",
                      true)
                .ok());
    QVERIFY(fixture().sync().ok);
    // Ł, ę and ź arrive in the file as L, e and z, while ü, ß and ó stay. The file's text
    // therefore differs from the card's although nobody edited it, and the next sync must not take
    // that for a change.
    QCOMPARE(fixture().rows(), QStringList{u"Lukasz Walesa|030 7|||Grüße aus Lódz"_s});
    const DavSyncFixture::Outcome again = fixture().sync();
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(fixture().writes(), 0);

    // An edit of another cell leaves the name and the note as they are.
    fixture().changeHere({u"Lukasz Walesa.2=030 8"_s});
    QVERIFY(fixture().sync().ok);
    QCOMPARE(fixture().requests(u"PUT"_s), 1);
    const QString stored = QString::fromUtf8(fixture().cardFiles().value(u"l.vcf"_s));
    QVERIFY2(stored.contains(u"FN:Łukasz Wałęsa"_s), qPrintable(stored));
    QVERIFY(stored.contains(u"Grüße aus Łódź"_s));
    QVERIFY(stored.contains(u"TEL:030 8"_s));
}

// The server forgot its tokens: a full listing, and nothing deleted on
// either side for want of a list of changes.
void TestCardDavSync::rejectedToken()
{
    startSynced(Book);
    // Changes wait on both sides while the token is lost, so the full listing has to tell new,
    // changed and untouched cards apart.
    fixture().changeOnServer({u"Bert Berg.2=030 22"_s, u"+Emil Ems|050 5"_s});
    fixture().changeHere({u"Carla Christ.5=Info C2"_s});
    QVERIFY(QDir(fixture().storage() + u".Radicale.cache/sync-token"_s).removeRecursively());
    QVERIFY(QDir(fixture().storage() + u".Radicale.cache/history"_s).removeRecursively());
    // The log keeps growing over the tests, so only the difference counts.
    const qsizetype refusals = m_server.log().count(u"403 Forbidden"_s);
    const DavSyncFixture::Outcome outcome = fixture().sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    // The server did refuse the token.
    QCOMPARE(m_server.log().count(u"403 Forbidden"_s), refusals + 1);
    QCOMPARE(outcome.summary.here.deleted + outcome.summary.server.deleted, 0);
    const QStringList result{Book[0], "Bert Berg|030 22", "Carla Christ|030 3|Platz 3||Info C2",
                             "Emil Ems|050 5"};
    QCOMPARE(fixture().rows(), sorted(result));
    QCOMPARE(fixture().cards(), sorted(result));
    // Only Carla's new info goes up; Bert's number and Emil come down.
    QCOMPARE(fixture().writes(), 1);
}

// Another editor reordered the rows and changed one: found by its name,
// that one change goes up, and nothing is doubled.
void TestCardDavSync::fileEditedOutside()
{
    startSynced(Book);
    // writeRows replaces the file without touching the status, which still describes the old
    // order. Bert has a new number, Dora is new, Carla and Anna have only moved. That makes two
    // PUTs: one changed card and one new card.
    fixture().writeRows(
        {"Carla Christ|030 3|Platz 3||Info C", "Dora Dorn|040 4", "Bert Berg|030 22", Book[0]});
    const DavSyncFixture::Outcome outcome = fixture().sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.server.changed, 1);
    QCOMPARE(outcome.summary.server.added, 1);
    QCOMPARE(fixture().requests(u"PUT"_s), 2);
    const QStringList result{Book[0], "Bert Berg|030 22", Book[2], "Dora Dorn|040 4"};
    QCOMPARE(fixture().rows(), sorted(result));
    QCOMPARE(fixture().cards(), sorted(result));
}

void TestCardDavSync::serverStoppedMidway_data()
{
    // The server goes just before the nth call of this kind.
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("nth");

    // All rows run the same changes and differ only in the call at which the server goes.
    QTest::newRow("before the listing") << u"list"_s << 1;
    QTest::newRow("before the fetch") << u"fetch"_s << 1;
    QTest::newRow("before the new row's card") << u"create"_s << 1;
    QTest::newRow("before the conflict's entry") << u"create"_s << 2;
    QTest::newRow("before the first edit") << u"update"_s << 1;
    QTest::newRow("before the second edit") << u"update"_s << 2;
    QTest::newRow("before the removal") << u"remove"_s << 1;
}

// Whenever the server goes, the file and the status stay as they were, and
// the sync run again once it is back ends where an uninterrupted one does.
void TestCardDavSync::serverStoppedMidway()
{
    QFETCH(QString, call);
    QFETCH(int, nth);

    startSynced(Book);
    // Chosen so that each kind of call in the table occurs: creates for Dora and the conflict
    // entry, updates for Anna and Bert, a removal for Carla, and a fetch for what the phone
    // changed.
    fixture().changeHere({u"+Dora Dorn|040 4"_s, u"Anna Alt.2=030 11"_s, u"Bert Berg.2=030 22"_s,
                          u"-Carla Christ"_s});
    fixture().changeOnServer({u"Bert Berg.2=030 23"_s, u"+Emil Ems|050 5"_s});
    const QStringList result{"Anna Alt|030 11|Weg 1, 10115 Berlin|01.02.1980|Notiz A",
                             "Bert Berg|030 22", conflictEntry("Bert Berg|030 23"),
                             "Dora Dorn|040 4", "Emil Ems|050 5"};
    const QByteArray file = fixture().fileBytes();
    const QByteArray status = fixture().statusBytes();

    bool stopped = false;
    const DavSyncFixture::Outcome cut =
        fixture().sync(false, [&](std::unique_ptr<RemoteBook> book) -> std::unique_ptr<RemoteBook> {
            return std::make_unique<StoppingBook>(std::move(book), m_server, call, nth, stopped);
        });
    // Shows that the chosen call really came. Otherwise a wrong `nth` could not be told from a
    // sync that ignored the stop.
    QVERIFY(stopped);
    QVERIFY(!cut.ok);
    QVERIFY2(cut.error.contains(u"nicht erreichbar"_s), qPrintable(cut.error));
    QCOMPARE(fixture().fileBytes(), file);
    QCOMPARE(fixture().statusBytes(), status);

    // The proxy was given its port once, in initTestCase, so the restarted server has to be
    // reachable on the same one.
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // Writes that arrived before the stop are already on the server, while file and status, still
    // unchanged, know nothing of them. This sync has to recognise those cards, or Dora or the
    // conflict entry would appear twice.
    const DavSyncFixture::Outcome again = fixture().sync();
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(fixture().rows(), sorted(result));
    QCOMPARE(fixture().cards(), sorted(result));
    QCOMPARE(fixture().cardFiles().size(), result.size());
    QVERIFY(fixture().sync().ok);
    QCOMPARE(fixture().writes(), 0);
}

void TestCardDavSync::lostAnswer_data()
{
    QTest::addColumn<QStringList>("here");
    QTest::addColumn<QStringList>("result");

    // The two rows cover both kinds of PUT, the one that creates a card and the one that replaces
    // a known one.
    QTest::newRow("a new card") << QStringList{"+Dora Dorn|040 4"}
                                << QStringList{Book[0], Book[1], Book[2], "Dora Dorn|040 4"};
    QTest::newRow("a changed card")
        << QStringList{"Bert Berg.2=030 22"} << QStringList{Book[0], "Bert Berg|030 22", Book[2]};
}

// The server stores the PUT, and its answer never comes: the sync still
// knows the card for its own, and nothing is doubled or sent again.
void TestCardDavSync::lostAnswer()
{
    QFETCH(QStringList, here);
    QFETCH(QStringList, result);

    startSynced(Book);
    fixture().changeHere(here);
    // Switched on only after startSynced, so the first upload goes undisturbed, and off right
    // after the sync, so later requests are answered again.
    m_proxy->set(u"drop-put-answer"_s);
    const DavSyncFixture::Outcome outcome = fixture().sync();
    m_proxy->set(u"drop-put-answer"_s, false);
    // Qt sends the PUT again by itself when the connection closes without
    // an answer; the server refuses the second one, as the card is there.
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(fixture().requests(u"PUT"_s), 2);
    // Two PUTs reached the proxy, but the summary must count one change, as added or as changed
    // depending on what the row did here.
    QCOMPARE(outcome.summary.server.added, here[0].startsWith(u'+') ? 1 : 0);
    QCOMPARE(outcome.summary.server.changed, here[0].startsWith(u'+') ? 0 : 1);
    QCOMPARE(fixture().rows(), sorted(result));
    QCOMPARE(fixture().cards(), sorted(result));
    QCOMPARE(fixture().cardFiles().size(), result.size());
    const DavSyncFixture::Outcome again = fixture().sync();
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(fixture().writes(), 0);
}

void TestCardDavSync::deletionGuard_data()
{
    // `message` is a piece of the text with which the sync refuses: the number of deletions, or
    // the German word for an empty book.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");

    QTest::newRow("12 of 30 deleted here") << u"here"_s << u"12"_s;
    QTest::newRow("the server's book suddenly empty") << u"server"_s << u"leer"_s;
}

void TestCardDavSync::deletionGuard()
{
    QFETCH(QString, where);
    QFETCH(QString, message);

    QStringList rows;
    // The numbers are padded to two digits, as in "Person 01|030 01", and arg() fills both places.
    // This keeps names unique and lets the deletions below build the same names.
    for (int i = 1; i <= 30; ++i)
        rows.append(u"Person %1|030 %1"_s.arg(i, 2, 10, QChar(u'0')));
    startSynced(rows);
    if (where == u"here") {
        QStringList gone;
        for (int i = 1; i <= 12; ++i)
            gone.append(u"-Person %1"_s.arg(i, 2, 10, QChar(u'0')));
        fixture().changeHere(gone);
    } else {
        // Emptied on the server itself (a reset, a book restored wrongly).
        for (const QString& name : fixture().cardFiles().keys())
            QVERIFY(QFile::remove(fixture().storage() + name));
    }
    // Taken after the deletions, so the comparison shows that the refused sync itself left file
    // and status alone.
    const QByteArray file = fixture().fileBytes();
    const QByteArray status = fixture().statusBytes();
    const DavSyncFixture::Outcome refused = fixture().sync();
    QVERIFY(!refused.ok);
    QVERIFY2(refused.error.contains(message), qPrintable(refused.error));
    QVERIFY(refused.error.contains(u"--force"_s));
    QCOMPARE(fixture().writes(), 0);
    QCOMPARE(fixture().fileBytes(), file);
    QCOMPARE(fixture().statusBytes(), status);

    const DavSyncFixture::Outcome forced = fixture().sync(true);
    QVERIFY2(forced.ok, qPrintable(forced.error));
    // Deleted here, the 12 entries cost 12 DELETEs and 18 remain. With the book emptied there is
    // nothing left to delete on the server, and the file loses all 30 rows instead.
    QCOMPARE(fixture().requests(u"DELETE"_s), where == u"here" ? 12 : 0);
    QCOMPARE(fixture().rows().size(), where == u"here" ? 18 : 0);
    QCOMPARE(fixture().cards(), fixture().rows());
}

void TestCardDavSync::rewritingServer_data()
{
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<bool>("phoneRewrites");

    QTest::newRow("cards stored reordered, with a PRODID") << QStringList{"rewrite-put"} << false;
    QTest::newRow("the same, and no ETag in the answer")
        << QStringList{"rewrite-put", "strip-etag"} << false;
    QTest::newRow("every card rewritten after the sync") << QStringList() << true;
}

// A server that keeps its own version of what it was sent, or changes
// every card later, gets none of them sent again.
void TestCardDavSync::rewritingServer()
{
    QFETCH(QStringList, modes);
    QFETCH(bool, phoneRewrites);

    // Set before startSynced, so the cards of the first upload are already stored in the changed
    // form.
    for (const QString& mode : modes)
        m_proxy->set(mode);
    startSynced(Book);
    fixture().changeHere({u"Bert Berg.2=030 22"_s});
    const DavSyncFixture::Outcome edited = fixture().sync();
    QVERIFY2(edited.ok, qPrintable(edited.error));
    QCOMPARE(fixture().requests(u"PUT"_s), 1);
    // Makes sure that the proxy really rewrote the card; without that, the quiet syncs below would
    // say nothing about this case.
    if (modes.contains(u"rewrite-put"_s))
        QVERIFY(fixture().cardOf(u"Bert Berg"_s).contains("PRODID:-//Proxy//Umschreiber//DE"));
    if (phoneRewrites) {
        // Adds a property in front of the end of each card. The stored bytes change, but no cell
        // does, so the sync has nothing to carry over.
        for (const QString& name : fixture().cardFiles().keys()) {
            QVERIFY(m_phone
                        ->edit(fixture().book() + name, u"END:VCARD"_s,
                               u"PRODID:-//Google Inc.//Contacts//DE\r\nEND:VCARD"_s)
                        .ok());
        }
    }
    const QByteArray file = fixture().fileBytes();
    // The first round may still meet cards it does not know in this form. The second shows that it
    // took note of them and that the effect does not repeat.
    for (int round = 0; round < 2; ++round) {
        const DavSyncFixture::Outcome again = fixture().sync();
        QVERIFY2(again.ok, qPrintable(again.error));
        QVERIFY(!again.summary.changedAnything());
        QCOMPARE(fixture().writes(), 0);
    }
    QCOMPARE(fixture().fileBytes(), file);
    QCOMPARE(fixture().cards(), sorted({Book[0], "Bert Berg|030 22", Book[2]}));
}

// The phone holds a card from an export of this book, with the number
// changed there: the card's UID is the one the sync gives the row, so the
// two are one contact, although the duplicate rule sees no number in
// common.
void TestCardDavSync::exportedCardChangedOnThePhone()
{
    // No sync has run yet, so only the UID can tie this row to the card the phone puts up.
    fixture().writeRows({u"Bert Berg|030 2"_s});
    AddressGrid grid;
    AddressFile::LoadStringGridFromFile(grid, fixture().file());
    QByteArray card = ContactExport::bytes(GridContacts::all(grid), ContactExport::Format::VCard30);
    // value(0) gives an empty string when no UID was found, which the check after it turns into a
    // clear failure.
    const QString uid = uidsIn(card).value(0);
    QVERIFY(!uid.isEmpty());
    card.replace("030 2", "0171 9");
    // The file name has nothing to do with the UID, so the sync cannot recognise the card by its
    // path.
    QVERIFY(m_phone->put(fixture().book() + u"vom-telefon.vcf"_s, card, true).ok());

    const DavSyncFixture::Outcome outcome = fixture().sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.paired, 1);
    // The card stays under the phone's name, and no second one is created beside it.
    QCOMPARE(fixture().cardFiles().keys(), QStringList{u"vom-telefon.vcf"_s});
    QCOMPARE(fixture().rows().size(), 1);
    QCOMPARE(fixture().cards(), fixture().rows());
    const Contact row = DavSyncFixture::contact(fixture().rows().constFirst());
    // Neither side's number may win: there is no earlier common state to tell which is newer, so
    // the cell has to hold both.
    QVERIFY2(row.telefon.contains(u"030 2"_s) && row.telefon.contains(u"0171 9"_s),
             qPrintable(row.telefon));
    QCOMPARE(CardPatch::uidOf(fixture().cardOf(u"Bert Berg"_s)), uid);
}

// The phone moved a card to another name while it was changed here: the
// card that goes back may not take the UID the moved one carries (the
// server refuses a second card with it), so it gets another; nothing is
// lost, and the next sync has nothing to do.
void TestCardDavSync::cardMovedWhileChangedHere()
{
    startSynced(Book);
    fixture().changeHere({u"Carla Christ.5=Info C2"_s});
    // Path and bytes are read before the removal, since afterwards the card can no longer be found
    // by its name.
    const QString href = fixture().hrefOf(u"Carla Christ"_s);
    const QByteArray card = m_phone->get(href);
    const QString uid = CardPatch::uidOf(card);
    QVERIFY(m_phone->remove(href).ok());
    QVERIFY(m_phone->put(fixture().book() + u"umgezogen.vcf"_s, card, true).ok());

    const DavSyncFixture::Outcome outcome = fixture().sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    // Four entries from three: the moved card comes down as a new entry with the old info, and the
    // row changed here survives the deletion of its card, as in the matching row of changes_data.
    const QStringList result{Book[0], Book[1], Book[2], "Carla Christ|030 3|Platz 3||Info C2"};
    QCOMPARE(fixture().rows(), sorted(result));
    QCOMPARE(fixture().cards(), sorted(result));
    QStringList uids;
    for (const QByteArray& stored : fixture().cardFiles())
        uids.append(CardPatch::uidOf(stored));
    QCOMPARE(uids.count(uid), 1);
    // A set holds each UID once, so equal sizes mean that no two cards share one.
    QCOMPARE(QSet<QString>(uids.cbegin(), uids.cend()).size(), uids.size());
    QVERIFY(fixture().sync().ok);
    QCOMPARE(fixture().writes(), 0);
}

// Makes a main() with a QCoreApplication, so the suite needs no display. The moc output is
// included below because a Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCardDavSync)
#include "tst_carddavsync.moc"
