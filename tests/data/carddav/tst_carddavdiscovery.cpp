/*
 * Checks on a live Radicale server how address books are found from whatever URL a user may enter,
 * how one is made where there is none, and how one is picked from a list by name. Each discovery
 * case gets its own user, whose books a PhoneClient creates first, so the expected names are
 * complete. Picking by name works on a hand-made list and needs no server.
 */
#include "CardDavDiscovery.h"
#include "DavClient.h"
#include "DavError.h"
#include "PhoneClient.h"
#include "RadicaleServer.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A book as a row names it: the last part of its path and its display name.
struct Book
{
    QString path;
    QString displayName;
};

} // namespace

// QTest keeps the values of a data row by their meta type. The macro has to stand at global scope,
// hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(QList<Book>)

class TestCardDavDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void discover_data();
    void discover();
    void createWhereNoneExists();
    void choose_data();
    void choose();

private:
    // A user of its own for each case, so each sees only its own books.
    QString newUser();

    RadicaleServer m_server;
    // Raised before use: the first user is nutzer1. Names are not reused, as an earlier user's
    // books stay on the server.
    int m_users = 0;
};

void TestCardDavDiscovery::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

// All users share the server's one password, so callers log in with the returned name and
// m_server.password().
QString TestCardDavDiscovery::newUser()
{
    const QString user = u"nutzer%1"_s.arg(++m_users);
    m_server.addUser(user, m_server.password());
    return user;
}

void TestCardDavDiscovery::discover_data()
{
    QTest::addColumn<QList<Book>>("books");
    QTest::addColumn<QString>("start"); // %1 is the user
    QTest::addColumn<bool>("direct");
    // Has to be given in case-insensitive alphabetical order, because discover() sorts the names
    // before comparing.
    QTest::addColumn<QStringList>("found"); // the books' names as discovery gives them

    const QList<Book> one{{u"kontakte"_s, u"Kontakte"_s}};
    const QList<Book> several{
        {u"privat"_s, u"Privat"_s}, {u"arbeit"_s, u"Büro & Co"_s}, {u"dritte"_s, u"Dritte"_s}};

    QTest::newRow("server root") << one << u"/"_s << false << QStringList{u"Kontakte"_s};
    QTest::newRow("server root without slash")
        << one << QString() << false << QStringList{u"Kontakte"_s};
    QTest::newRow("well-known URL")
        << one << u"/.well-known/carddav"_s << false << QStringList{u"Kontakte"_s};
    QTest::newRow("principal") << one << u"/%1/"_s << false << QStringList{u"Kontakte"_s};
    // A URL that names a book gives just that book, although the user has three.
    QTest::newRow("full book URL")
        << several << u"/%1/arbeit/"_s << true << QStringList{u"Büro & Co"_s};
    QTest::newRow("full book URL without slash")
        << several << u"/%1/arbeit"_s << true << QStringList{u"Büro & Co"_s};
    QTest::newRow("several books")
        << several << u"/"_s << false << QStringList{u"Büro & Co"_s, u"Dritte"_s, u"Privat"_s};
    // The user still has the calendar that discover() makes for each row, so the empty result also
    // shows that calendars are left out.
    QTest::newRow("none") << QList<Book>{} << u"/"_s << false << QStringList{};
}

void TestCardDavDiscovery::discover()
{
    QFETCH(QList<Book>, books);
    QFETCH(QString, start);
    QFETCH(bool, direct);
    QFETCH(QStringList, found);

    const QString user = newUser();
    PhoneClient phone(m_server.url(), user, m_server.password());
    for (const Book& book : books) {
        const QString href = u"/%1/%2/"_s.arg(user, book.path);
        QCOMPARE(phone.makeBook(href, book.displayName).status, 201);
    }
    // A calendar beside them is no address book.
    QCOMPARE(phone.makeBook(u"/%1/termine/"_s.arg(user), u"Termine"_s, true).status, 201);

    QUrl url = m_server.url();
    // Only some rows hold the marker; arg() on a string without one prints a warning. An empty
    // start leaves the URL without a path.
    url.setPath(start.contains(u"%1"_s) ? start.arg(user) : start);
    DavClient client(url, user, m_server.password());
    const DiscoveryResult result = CardDavDiscovery(client).discover();

    QCOMPARE(result.direct, direct);
    QStringList names;
    for (const AddressBookInfo& book : result.books) {
        names << book.name();
        QVERIFY(book.href.startsWith(u"/%1/"_s.arg(user)));
        // Also holds for the row whose URL lacks the final slash: the href must come back with it.
        QVERIFY(book.href.endsWith(u'/'));
        QVERIFY(book.syncCollection);
        QVERIFY(!book.ctag.isEmpty());
        QVERIFY(!book.syncToken.isEmpty());
    }
    // The order in which the server lists the books is not part of what is tested.
    names.sort(Qt::CaseInsensitive);
    QCOMPARE(names, found);
    // Principal and home are checked only when discovery had to go through them; a direct hit on a
    // book says nothing about them here. On Radicale both are the user's own folder.
    if (!direct) {
        QCOMPARE(result.principal, u"/%1/"_s.arg(user));
        QCOMPARE(result.home, u"/%1/"_s.arg(user));
    }
}

// No book yet: one named "Ordalis" is made in the home, found by the next
// discovery, and a second one of that name gets a path of its own.
void TestCardDavDiscovery::createWhereNoneExists()
{
    const QString user = newUser();
    DavClient client(m_server.url(), user, m_server.password());
    CardDavDiscovery discovery(client);
    // The home must be known even without a book in it, since the new one is created there.
    const DiscoveryResult before = discovery.discover();
    QVERIFY(before.books.isEmpty());

    const AddressBookInfo made = discovery.createAddressBook(before.home, u"Ordalis"_s);
    // The path is made from the name in lower case.
    QCOMPARE(made.href, u"/%1/ordalis/"_s.arg(user));
    QCOMPARE(made.displayName, u"Ordalis"_s);
    QVERIFY(made.syncCollection);

    const DiscoveryResult after = discovery.discover();
    QCOMPARE(after.books.size(), 1);
    QCOMPARE(after.books[0].href, made.href);
    QCOMPARE(after.books[0].name(), u"Ordalis"_s);

    const AddressBookInfo second = discovery.createAddressBook(before.home, u"Ordalis"_s);
    // "ordalis" is taken, so the path gets a number while the first book stays as it is, which the
    // count of two confirms.
    QCOMPARE(second.href, u"/%1/ordalis-2/"_s.arg(user));
    QCOMPARE(discovery.discover().books.size(), 2);
}

void TestCardDavDiscovery::choose_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chosen"); // its href, empty for none

    QTest::newRow("display name") << u"Privat"_s << u"/u/a/"_s;
    QTest::newRow("display name, case aside") << u"büro"_s << u"/u/b/"_s;
    QTest::newRow("last path part") << u"c"_s << u"/u/c/"_s;
    QTest::newRow("display name before path")
        << u"a"_s << u"/u/d/"_s; // d's display name is "a", a book's path is a
    // Two books fit equally well, so none is chosen rather than the first.
    QTest::newRow("two of that name") << u"Doppelt"_s << QString();
    QTest::newRow("none") << u"Fehlt"_s << QString();
}

void TestCardDavDiscovery::choose()
{
    QFETCH(QString, name);
    QFETCH(QString, chosen);

    // Fields not set below stay empty; books[2] is left without a display name on purpose, so it
    // can only be found by its path.
    QList<AddressBookInfo> books(6);
    books[0].href = u"/u/a/"_s;
    books[0].displayName = u"Privat"_s;
    books[1].href = u"/u/b/"_s;
    books[1].displayName = u"Büro"_s;
    books[2].href = u"/u/c/"_s;
    books[3].href = u"/u/d/"_s;
    books[3].displayName = u"a"_s;
    books[4].href = u"/u/e/"_s;
    books[4].displayName = u"Doppelt"_s;
    books[5].href = u"/u/f/"_s;
    books[5].displayName = u"Doppelt"_s;

    // The result is null when no book or more than one fits. No href in the list is empty, so an
    // empty string can stand for that in the comparison.
    const AddressBookInfo* book = CardDavDiscovery::choose(books, name);
    QCOMPARE(book ? book->href : QString(), chosen);
    // A book without a display name is called by its path.
    QCOMPARE(books[2].name(), u"c"_s);
}

QTEST_GUILESS_MAIN(TestCardDavDiscovery)
#include "tst_carddavdiscovery.moc"
