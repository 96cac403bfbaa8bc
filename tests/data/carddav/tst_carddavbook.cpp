/*
 * Runs CardDavBook against a real Radicale server that is started once and shared by the tests. A
 * second client, the phone, talks to the server directly: it sets up books and cards, changes them
 * behind the book's back and reports what is really stored. Where an answer has to be altered or
 * requests counted, a DavProxy stands between the book and the server, so it sees the book's
 * traffic but not the phone's. Before each test or data row a new empty book is made, so the
 * counts of cards start from nothing.
 */
#include "CardDavBook.h"
#include "DavClient.h"
#include "DavError.h"
#include "DavProxy.h"
#include "PhoneClient.h"
#include "RadicaleServer.h"

#include <QDir>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(WriteResult::Outcome)

namespace {

// Builds the smallest card the tests need, with the name in both FN and N. The two-argument arg()
// replaces both markers in one pass, so a %1 or %2 inside the uid or name would stay as it is. The
// CRLF line ends are what vCard asks for.
QByteArray card(const QString& uid, const QString& name)
{
    return u"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%2;;;;\r\nEND:VCARD\r\n"_s
        .arg(uid, name)
        .toUtf8();
}

// Keeps the hrefs in the encoded form the book reports and drops order and etags, so a comparison
// does not depend on the order in which the server lists the cards.
QSet<QString> hrefsOf(const QList<CardEtag>& cards)
{
    QSet<QString> hrefs;
    for (const CardEtag& card : cards)
        hrefs.insert(card.href);
    return hrefs;
}

// The listing as the phone sees it, keyed like the book's own hrefs.
QMap<QString, QString> asListed(const QList<CardEtag>& cards)
{
    QMap<QString, QString> map;
    // The book reports percent-encoded hrefs while the phone's listing has decoded ones:
    // "d%20e.vcf" has to become "d e.vcf" before the two maps can be equal.
    for (const CardEtag& card : cards)
        map.insert(QUrl::fromPercentEncoding(card.href.toLatin1()), card.etag);
    return map;
}

} // namespace

class TestCardDavBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void changes_data();
    void changes();
    void rejectedToken_data();
    void rejectedToken();
    void fetchInBatches();
    void createTwice();
    void staleEtag_data();
    void staleEtag();
    void lostAnswerRetried();
    void storedElsewhere_data();
    void storedElsewhere();
    void sameUidTwice();

private:
    // Declared before the phone client, so it is destroyed after it: members go in reverse order.
    RadicaleServer m_server;
    std::unique_ptr<PhoneClient> m_phone;
    // A fresh book for each test.
    QString m_book;
    // Raised before use, so the first book is buch1; it is not reset, since a reused path would
    // bring back an earlier test's cards.
    int m_books = 0;
};

void TestCardDavBook::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // The client is built only now because it takes the server's URL, which is read after the
    // start has succeeded.
    m_phone = std::make_unique<PhoneClient>(m_server.url(), m_server.user(), m_server.password());
}

// QTest calls this before each data row too, not just once per test function, so the two rows of
// changes() work in different books.
void TestCardDavBook::init()
{
    m_book = u"/%1/buch%2/"_s.arg(m_server.user()).arg(++m_books);
    QCOMPARE(m_phone->makeBook(m_book, u"Kontakte"_s).status, 201);
}

void TestCardDavBook::changes_data()
{
    QTest::addColumn<bool>("syncCollection");

    QTest::newRow("sync-collection") << true;
    QTest::newRow("getetag listing, sync-collection hidden") << false;
}

// The first listing has every card; after the phone edits one, removes one
// and adds one, the next names just those (or, without sync-collection,
// lists all again); with nothing changed, nothing.
void TestCardDavBook::changes()
{
    QFETCH(bool, syncCollection);

    for (const QString& uid : {u"a"_s, u"b"_s, u"c"_s})
        QCOMPARE(m_phone->put(m_book + uid + u".vcf", card(uid, uid.toUpper()), true).status, 201);
    // The phone keeps talking to the server itself; just the book's client goes through the proxy,
    // so hiding sync-collection affects the book alone.
    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    proxy.set(u"hide-sync"_s, !syncCollection);
    DavClient client(proxy.url(), m_server.user(), m_server.password());
    CardDavBook book(client, m_book);

    // An empty token means nothing is known yet, which asks for the full listing without counting
    // as a rejected token.
    const BookChanges first = book.changesSince({});
    QVERIFY(first.full);
    QVERIFY(!first.tokenRejected);
    QVERIFY(!first.token.isEmpty());
    QCOMPARE(asListed(first.present), m_phone->list(m_book));
    QVERIFY(first.removed.isEmpty());

    QVERIFY(m_phone->edit(m_book + u"b.vcf", u"FN:B"_s, u"FN:Berta"_s).ok());
    QVERIFY(m_phone->remove(m_book + u"c.vcf").ok());
    // The space in the name checks the encoding: the phone uses "d e.vcf", the book has to report
    // "d%20e.vcf".
    QCOMPARE(m_phone->put(m_book + u"d e.vcf", card(u"d"_s, u"D"_s), true).status, 201);
    // Taken after the last edit and before the book looks again, so both see the same state of the
    // server.
    const QMap<QString, QString> now = m_phone->list(m_book);

    const BookChanges second = book.changesSince(first.token);
    QVERIFY(!second.tokenRejected);
    QVERIFY(second.token != first.token);
    if (syncCollection) {
        // Card a was not touched and so must be missing here; b and d come as present, c as
        // removed.
        QVERIFY(!second.full);
        QCOMPARE(hrefsOf(second.present),
                 (QSet<QString>{m_book + u"b.vcf", m_book + u"d%20e.vcf"}));
        QCOMPARE(second.removed, QStringList{m_book + u"c.vcf"});
        for (const CardEtag& changed : second.present)
            QCOMPARE(changed.etag, now.value(QUrl::fromPercentEncoding(changed.href.toLatin1())));
    } else {
        // A plain listing cannot name what was removed. Card c simply no longer appears, and a
        // caller has to see from the full flag that absence means removal.
        QVERIFY(second.full);
        QCOMPARE(asListed(second.present), now);
        QVERIFY(second.removed.isEmpty());
    }

    const BookChanges third = book.changesSince(second.token);
    // Holds for both rows: even without sync-collection, an unchanged token is enough to answer
    // "nothing new" instead of listing the cards again.
    QVERIFY(!third.full);
    QVERIFY(third.present.isEmpty());
    QVERIFY(third.removed.isEmpty());
    QCOMPARE(third.token, second.token);
    // Covers all three calls above: with sync-collection hidden the book must not have sent a
    // single REPORT, otherwise at least one.
    QCOMPARE(proxy.requests(u"REPORT"_s).isEmpty(), !syncCollection);
}

void TestCardDavBook::rejectedToken_data()
{
    QTest::addColumn<QString>("token");

    QTest::newRow("a token of this server it forgot")
        << u"http://radicale.org/ns/sync/0123456789abcdef0123456789abcdef"_s;
    QTest::newRow("not a token") << u"kaputt <&>"_s;
    QTest::newRow("another server's ctag") << u"ctag:7"_s;
}

// A token the server does not know gives every card, flagged, never an
// empty answer that would read as "all removed".
void TestCardDavBook::rejectedToken()
{
    QFETCH(QString, token);

    for (const QString& uid : {u"a"_s, u"b"_s})
        QCOMPARE(m_phone->put(m_book + uid + u".vcf", card(uid, uid), true).status, 201);
    DavClient client(m_server.url(), m_server.user(), m_server.password());
    CardDavBook book(client, m_book);

    const BookChanges changes = book.changesSince(token);
    QVERIFY(changes.full);
    // A token starting with "ctag:" belongs to the book's own listing scheme, so "ctag:7" merely
    // differs from the current state and gives a full listing without the flag. The other two are
    // expected to be flagged as rejected.
    QCOMPARE(changes.tokenRejected, !token.startsWith(u"ctag:"_s));
    QCOMPARE(asListed(changes.present), m_phone->list(m_book));
    QVERIFY(changes.removed.isEmpty());
    QVERIFY(!changes.token.isEmpty());
    // The token handed out after the rejection must work, or each later call would fetch the full
    // listing again.
    QVERIFY(!book.changesSince(changes.token).full);
}

// 250 cards, written into the server's storage as another program would,
// come back whole in three multigets.
void TestCardDavBook::fetchInBatches()
{
    // m_book begins and ends with a slash, so the folder joins up and a file name can follow
    // directly.
    const QString folder = m_server.storageFolder() + u"/collection-root"_s + m_book;
    QStringList hrefs;
    for (int i = 0; i < 250; ++i) {
        const QString name = u"karte-%1.vcf"_s.arg(i);
        // Lives for one turn of the loop; its destructor flushes and closes it, so the cards are
        // complete on disk before the book lists them.
        QFile file(folder + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(card(u"uid-%1"_s.arg(i), u"Person Nummer %1 Müller"_s.arg(i)));
        hrefs << m_book + name;
    }
    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    DavClient client(proxy.url(), m_server.user(), m_server.password());
    CardDavBook book(client, m_book);
    const BookChanges listing = book.changesSince({});
    QCOMPARE(listing.present.size(), 250);
    // Forgets the requests of the listing, so that only the multigets of fetch() are counted
    // below.
    proxy.clear();

    // Asks for 251 hrefs, the last of which does not exist. It must neither fail the fetch nor
    // yield an empty card. Three requests for 251 hrefs mean full batches of between 84 and 125.
    const QList<RemoteCard> cards = book.fetch(hrefs + QStringList{m_book + u"fehlt.vcf"});
    QCOMPARE(proxy.requests(u"REPORT"_s).size(), 3);
    QCOMPARE(cards.size(), 250);
    QMap<QString, QString> etags;
    for (const CardEtag& entry : listing.present)
        etags.insert(entry.href, entry.etag);
    QSet<QString> seen;
    for (const RemoteCard& fetched : cards) {
        // From ".../karte-17.vcf" the part after the last hyphen is "17.vcf", and before the dot
        // 17. toInt() gives 0 for anything unreadable, so the next line rebuilds the href to catch
        // that.
        const int number = fetched.href.section(u'-', -1).section(u'.', 0, 0).toInt();
        QCOMPARE(fetched.href, m_book + u"karte-%1.vcf"_s.arg(number));
        QVERIFY(fetched.vcard.contains(u"FN:Person Nummer %1 Müller"_s.arg(number).toUtf8()));
        QVERIFY(fetched.vcard.contains(u"UID:uid-%1"_s.arg(number).toUtf8()));
        QCOMPARE(fetched.etag, etags.value(fetched.href));
        seen.insert(fetched.href);
    }
    // The count of 250 alone would also hold if one card came twice and another not at all; the
    // set rules that out.
    QCOMPARE(seen.size(), 250);
}

// A second create at the same href changes nothing and says so.
void TestCardDavBook::createTwice()
{
    DavClient client(m_server.url(), m_server.user(), m_server.password());
    CardDavBook book(client, m_book);
    // The name goes in unencoded; the href in the result is encoded and can be used for later
    // calls as it is.
    const WriteResult first = book.create(u"neu 1.vcf"_s, card(u"neu"_s, u"Erste"_s));
    QCOMPARE(first.outcome, WriteResult::Outcome::Stored);
    QCOMPARE(first.href, m_book + u"neu%201.vcf");
    QCOMPARE(m_phone->list(m_book), (QMap<QString, QString>{{m_book + u"neu 1.vcf", first.etag}}));

    const WriteResult second = book.create(u"neu 1.vcf"_s, card(u"neu"_s, u"Zweite"_s));
    QCOMPARE(second.outcome, WriteResult::Outcome::AlreadyThere);
    QCOMPARE(m_phone->list(m_book).size(), 1);
    // The outcome alone does not prove the refusal: the stored card must still be the first one.
    QVERIFY(m_phone->get(m_book + u"neu 1.vcf").contains("FN:Erste"));
}

void TestCardDavBook::staleEtag_data()
{
    QTest::addColumn<bool>("remove");

    QTest::newRow("update") << false;
    QTest::newRow("remove") << true;
}

// The phone changed the card since its etag was read: the write is refused
// and the phone's version stays; with the current etag it goes through,
// and a card gone is Gone.
void TestCardDavBook::staleEtag()
{
    QFETCH(bool, remove);

    DavClient client(m_server.url(), m_server.user(), m_server.password());
    CardDavBook book(client, m_book);
    const WriteResult created = book.create(u"x.vcf"_s, card(u"x"_s, u"Xaver"_s));
    QCOMPARE(created.outcome, WriteResult::Outcome::Stored);
    const PhoneClient::Result edited = m_phone->edit(created.href, u"Xaver"_s, u"Xenia"_s);
    QVERIFY(edited.ok());

    // Runs the same check for both rows; only the etag differs between calls, so first the stale
    // and then the current one can be tried.
    const auto write = [&](const QString& etag) {
        return remove ? book.remove(created.href, etag)
                      : book.update(created.href, etag, card(u"x"_s, u"Xeno"_s));
    };
    QCOMPARE(write(created.etag).outcome, WriteResult::Outcome::Changed);
    QVERIFY(m_phone->get(created.href).contains("FN:Xenia"));

    const WriteResult current = write(edited.etag);
    if (remove) {
        QCOMPARE(current.outcome, WriteResult::Outcome::Removed);
        QVERIFY(m_phone->list(m_book).isEmpty());
        // With the card gone, even the etag that was last valid gives Gone, not Changed, so a
        // caller can tell a deleted card from an edited one.
        QCOMPARE(book.remove(created.href, edited.etag).outcome, WriteResult::Outcome::Gone);
    } else {
        QCOMPARE(current.outcome, WriteResult::Outcome::Stored);
        QVERIFY(m_phone->get(created.href).contains("FN:Xeno"));
        // The etag returned must be that of the new version, as the next update has to send it.
        QCOMPARE(current.etag, m_phone->list(m_book).value(created.href));
        QVERIFY(current.etag != edited.etag);
    }
}

// The server stores the card but its answer is lost; the create, tried
// again, finds it there: one card, never two.
void TestCardDavBook::lostAnswerRetried()
{
    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    proxy.set(u"drop-put-answer"_s);
    DavClient client(proxy.url(), m_server.user(), m_server.password());
    CardDavBook book(client, m_book);
    const QByteArray bytes = card(u"verloren"_s, u"Vera"_s);

    // Stays empty if create() throws. Both ways are accepted: an Unreachable error, or
    // AlreadyThere when a repeated PUT met the card stored by the first.
    std::optional<WriteResult> first;
    try {
        first = book.create(u"verloren.vcf"_s, bytes);
    } catch (const DavError& error) {
        QCOMPARE(error.kind(), DavError::Kind::Unreachable);
    }
    // Qt may send the PUT once more by itself; If-None-Match makes that
    // harmless too.
    if (first)
        QCOMPARE(first->outcome, WriteResult::Outcome::AlreadyThere);
    QCOMPARE(m_phone->list(m_book).size(), 1);

    const WriteResult retried = book.create(u"verloren.vcf"_s, bytes);
    QCOMPARE(retried.outcome, WriteResult::Outcome::AlreadyThere);
    QCOMPARE(m_phone->list(m_book).size(), 1);
    // A lower bound, since a PUT repeated by Qt would add to the two calls made here.
    QVERIFY(proxy.requests(u"PUT"_s).size() >= 2);
}

void TestCardDavBook::storedElsewhere_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("stored"); // where the card lands

    QTest::newRow("no etag in the answer") << u"strip-etag"_s << u"k.vcf"_s;
    QTest::newRow("stored at a Location of the server's") << u"move-put"_s << u"moved-k.vcf"_s;
}

// Where the server gives no etag, or puts the card elsewhere, the result
// still says where it is and which version is there.
void TestCardDavBook::storedElsewhere()
{
    QFETCH(QString, mode);
    QFETCH(QString, stored);

    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    proxy.set(mode);
    DavClient client(proxy.url(), m_server.user(), m_server.password());
    CardDavBook book(client, m_book);

    const WriteResult created = book.create(u"k.vcf"_s, card(u"k"_s, u"Karl"_s));
    QCOMPARE(created.outcome, WriteResult::Outcome::Stored);
    QCOMPARE(created.href, m_book + stored);
    const QMap<QString, QString> listed = m_phone->list(m_book);
    QCOMPARE(listed.keys(), QStringList{m_book + stored});
    // Checked before the comparison because value() gives an empty string for an unknown href, and
    // two empty etags would count as equal.
    QVERIFY(!created.etag.isEmpty());
    QCOMPARE(created.etag, listed.value(m_book + stored));

    // Goes to the href from the result, not to the name asked for: in the second row the card is
    // at moved-k.vcf.
    const WriteResult updated = book.update(created.href, created.etag, card(u"k"_s, u"Karla"_s));
    QCOMPARE(updated.outcome, WriteResult::Outcome::Stored);
    // Looks up the href this update returned, so the check still holds if the server placed the
    // card elsewhere again.
    QCOMPARE(updated.etag, m_phone->list(m_book).value(updated.href));
}

// Radicale keeps one card per UID in a book: a second href for the same
// UID is a conflict, not a second card.
void TestCardDavBook::sameUidTwice()
{
    DavClient client(m_server.url(), m_server.user(), m_server.password());
    CardDavBook book(client, m_book);
    QCOMPARE(book.create(u"eins.vcf"_s, card(u"gleich"_s, u"Eins"_s)).outcome,
             WriteResult::Outcome::Stored);
    try {
        book.create(u"zwei.vcf"_s, card(u"gleich"_s, u"Zwei"_s));
        // QFAIL returns from the test rather than throwing, so the handler below cannot swallow
        // it.
        QFAIL("a second card with the same UID");
    } catch (const DavError& error) {
        // Unlike a second create at the same href, which is an ordinary outcome, this comes as an
        // exception: there is no card at zwei.vcf to call already there.
        QCOMPARE(error.kind(), DavError::Kind::Conflict);
        QCOMPARE(error.status(), 409);
    }
    QCOMPARE(m_phone->list(m_book).size(), 1);
}

// A QCoreApplication is enough: the network code needs an event loop but no display.
QTEST_GUILESS_MAIN(TestCardDavBook)
#include "tst_carddavbook.moc"
