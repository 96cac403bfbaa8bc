#include "AddressGrid.h"
#include "CardFixture.h"
#include "ContactExport.h"
#include "ContactMapping.h"
#include "GridContacts.h"
#include "VCardReader.h"

#include <QSet>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using CardFixture::find;

Q_DECLARE_METATYPE(Contact)
Q_DECLARE_METATYPE(ContactExport::Format)

namespace {

const QList<Contact> Book = {
    {u"Anna Müller"_s, u"030 1"_s, u"Weg 1, 10115 Berlin"_s, u"01.02.1980"_s, u"Notiz"_s},
    {u"Bert Weber"_s, u"040 2"_s, {}, {}, {}},
    {u"Anna Müller"_s, u"089 3"_s, {}, {}, {}},
    {u"Carla Fuß"_s, {}, {}, u"24.12."_s, {}},
    // The same five cells twice.
    {u"Dora Voß"_s, u"0170 4"_s, {}, {}, {}},
    {u"Dora Voß"_s, u"0170 4"_s, {}, {}, {}},
    // Without a name.
    {{}, u"0221 5"_s, {}, {}, {}},
    {{}, u"0221 6"_s, {}, {}, {}},
};

// The UIDs of an export of `book`, read back from its bytes, in card order.
QStringList uidsOf(const QList<Contact>& book,
                   ContactExport::Format format = ContactExport::Format::VCard30)
{
    QStringList uids;
    for (const VCard& card : VCardReader::read(ContactExport::bytes(book, format)).cards) {
        const VCardProperty* uid = find(card, u"UID");
        uids.append(uid ? uid->value : u"<none>"_s);
    }
    return uids;
}

void fill(AddressGrid& grid, const QList<Contact>& book)
{
    grid.setColCount(6);
    grid.setRowCount(1);
    GridContacts::writeHeader(grid);
    GridContacts::append(grid, book);
}

} // namespace

// Every card an export writes has a UID, the same for the same entry from
// one export to the next.
class TestContactUid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCardOneOfItsOwn_data();
    void everyCardOneOfItsOwn();
    void sameEntryNextTime_data();
    void sameEntryNextTime();
    void selectionAsTheWholeBook();
    void knownUidKept();
};

void TestContactUid::everyCardOneOfItsOwn_data()
{
    QTest::addColumn<ContactExport::Format>("format");
    QTest::newRow("3.0") << ContactExport::Format::VCard30;
    QTest::newRow("4.0") << ContactExport::Format::VCard40;
    QTest::newRow("2.1") << ContactExport::Format::VCard21;
}

void TestContactUid::everyCardOneOfItsOwn()
{
    QFETCH(ContactExport::Format, format);

    const QStringList uids = uidsOf(Book, format);
    QCOMPARE(uids.size(), Book.size());
    QVERIFY(!uids.contains(u"<none>"_s));
    QCOMPARE(QSet<QString>(uids.begin(), uids.end()).size(), uids.size());
    // The same in every version and every time.
    QCOMPARE(uids, uidsOf(Book));
    for (const QString& uid : uids)
        QVERIFY2(QUuid::fromString(uid).version() == QUuid::Sha1, qPrintable(uid));
}

void TestContactUid::sameEntryNextTime_data()
{
    QTest::addColumn<QList<Contact>>("next");
    // The entry of Book that the changed book holds at `index` …
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // … and whether it keeps its UID.
    QTest::addColumn<bool>("same");

    auto changed = [](int index, QString Contact::*cell, const QString& text) {
        QList<Contact> book = Book;
        book[index].*cell = text;
        return book;
    };
    QTest::newRow("number changed") << changed(1, &Contact::telefon, u"040 99"_s) << 1 << 1 << true;
    QTest::newRow("address, birthday and info changed") << [&] {
        QList<Contact> book = changed(0, &Contact::adresse, u"Hof 2, 20095 Hamburg"_s);
        book[0].geburtstag = u"02.02.1980"_s;
        book[0].info = u"umgezogen"_s;
        return book;
    }() << 0 << 0 << true;
    QTest::newRow("name written otherwise")
        << changed(1, &Contact::name, u"bert  WEBER"_s) << 1 << 1 << true;
    QList<Contact> sorted = Book;
    std::swap(sorted[0], sorted[1]);
    QTest::newRow("sorted") << sorted << 0 << 1 << true;
    QList<Contact> added = Book;
    added.prepend({u"Emil Zorn"_s, {}, {}, {}, {}});
    QTest::newRow("entry of another name added above") << added << 2 << 3 << true;
    QTest::newRow("second entry of a name, the first changed")
        << changed(0, &Contact::telefon, u"030 99"_s) << 2 << 2 << true;
    QTest::newRow("renamed") << changed(1, &Contact::name, u"Bert Wagner"_s) << 1 << 1 << false;
    QList<Contact> removed = Book;
    removed.removeAt(0);
    QTest::newRow("first entry of its name removed") << removed << 2 << 1 << false;
    QTest::newRow("nameless entry changed")
        << changed(6, &Contact::telefon, u"0221 55"_s) << 6 << 6 << false;
}

// An entry is its name: an edit of another cell keeps its UID, so a program
// that imports the next export updates the contact instead of adding it.
void TestContactUid::sameEntryNextTime()
{
    QFETCH(QList<Contact>, next);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, same);

    QCOMPARE(uidsOf(next).at(after) == uidsOf(Book).at(before), same);
}

void TestContactUid::selectionAsTheWholeBook()
{
    AddressGrid grid;
    fill(grid, Book);
    const QStringList whole = uidsOf(GridContacts::all(grid));
    // Grid rows are the book's index plus one.
    const QList<Contact> selected = GridContacts::rows(grid, {6, 3, 8});
    QCOMPARE(uidsOf(selected), (QStringList{whole[5], whole[2], whole[7]}));
}

// A card's own UID stays with the contact for as long as the contact is
// held, and an export writes it again.
void TestContactUid::knownUidKept()
{
    const VCardReader::Result read = VCardReader::read(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\r\n"
        "FN:Anna Müller\r\nEND:VCARD\r\n"_ba);
    QCOMPARE(read.cards.size(), 1);
    const Contact contact = ContactMapping::toContact(read.cards.constFirst());
    QCOMPARE(contact.uid, u"urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"_s);
    QCOMPARE(uidsOf({contact}), QStringList{contact.uid});
    // Two known UIDs of one name stay two.
    Contact other = contact;
    other.uid = u"other"_s;
    QCOMPARE(uidsOf({contact, other}), (QStringList{contact.uid, u"other"_s}));
}

QTEST_GUILESS_MAIN(TestContactUid)
#include "tst_contactuid.moc"
