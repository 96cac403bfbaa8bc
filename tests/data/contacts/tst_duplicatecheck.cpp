/*
 * Settles when an imported contact counts as already being in the book, and how little work
 * finding that out may take. A DuplicateCheck is built from the book, isDuplicate() and matches()
 * ask about a contact, and add() enters another one, so that repeats within one import are found
 * too. In these rows a duplicate has the same name plus a shared number or the same birthday, or
 * else five equal cells. Two tests bound the effort through comparisons() rather than by time.
 */
#include "DuplicateCheck.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Contact)

class TestDuplicateCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rule_data();
    void rule();
    void sameFileTwice();
    void repeatedName();
    void matchesNamesEveryEntryInOrder();
    void largeBook();
};

// Numbers are compared without blanks, punctuation and the kind in brackets, and +49 stands for
// the leading 0: "+49 (30) 12 34-5 (privat)" equals "030 12345". Names are compared without regard
// to case, accents or repeated blanks.
void TestDuplicateCheck::rule_data()
{
    QTest::addColumn<Contact>("imported");
    QTest::addColumn<bool>("duplicate");

    // The book holds these two entries.
    QTest::newRow("same name, number written otherwise")
        << Contact{u"jose  MÜLLER"_s, u"+49 (30) 12 34-5 (privat)"_s, {}, {}, {}} << true;
    QTest::newRow("accents and blanks aside")
        << Contact{u"José Müller"_s, u"0170 999; 030/12345"_s, {}, {}, {}} << true;
    QTest::newRow("same name, same birthday written otherwise")
        << Contact{u"Jose Muller"_s, {}, {}, u"1.2.1980"_s, {}} << true;
    QTest::newRow("same name, other number")
        << Contact{u"José Müller"_s, u"0170 999"_s, {}, {}, {}} << false;
    QTest::newRow("same name only") << Contact{u"José Müller"_s, {}, {}, {}, {}} << false;
    QTest::newRow("same number, other name")
        << Contact{u"Anna Müller"_s, u"030 12345"_s, {}, u"01.02.1980"_s, {}} << false;
    // An umlaut loses its dots but is not spelled out: Müller equals Muller and not Mueller, even
    // with the same number.
    QTest::newRow("ß against ss") << Contact{u"Jose Mueller"_s, u"030 12345"_s, {}, {}, {}}
                                  << false;
    QTest::newRow("all five cells")
        << Contact{u"José Müller"_s, u"030 12345 (privat)"_s, u"Weg 1, 10115 Berlin"_s,
                   u"01.02.1980"_s, u"Notiz"_s}
        << true;
    // A text that is no date does not count as a birthday, so with different numbers only the name
    // is left, which is not enough.
    QTest::newRow("same name, same birthday text that is no date")
        << Contact{u"Hausarzt"_s, u"089 777"_s, {}, u"unbekannt"_s, {}} << false;
    QTest::newRow("same name, same number, birthday no date")
        << Contact{u"hausarzt"_s, u"0221 4711"_s, {}, u"?"_s, {}} << true;
    QTest::newRow("same name, same day without a year")
        << Contact{u"Hausarzt"_s, {}, {}, u"3.4."_s, {}} << false;
    QTest::newRow("all five cells, birthday no date")
        << Contact{u"Hausarzt"_s, u"0221 4711"_s, {}, u"unbekannt"_s, {}} << true;
}

void TestDuplicateCheck::rule()
{
    QFETCH(Contact, imported);
    QFETCH(bool, duplicate);

    const DuplicateCheck check({Contact{u"José Müller"_s, u"030 12345 (privat)"_s,
                                        u"Weg 1, 10115 Berlin"_s, u"01.02.1980"_s, u"Notiz"_s},
                                Contact{u"Hausarzt"_s, u"0221 4711"_s, {}, u"unbekannt"_s, {}}});
    QCOMPARE(check.isDuplicate(imported), duplicate);
}

void TestDuplicateCheck::sameFileTwice()
{
    // Has neither number nor birthday, so it can match only through five equal cells. The first
    // isDuplicate() must not enter the contact by itself; only add() does.
    const Contact both{u"Groß, Anna"_s, {}, {}, {}, u"x"_s};
    DuplicateCheck check({});
    QVERIFY(!check.isDuplicate(both));
    check.add(both);
    QVERIFY(check.isDuplicate(both));
    const Contact nameless{};
    QVERIFY(!check.isDuplicate(nameless));
    check.add(nameless);
    QVERIFY(check.isDuplicate(nameless));
}

// A name that many entries share costs no more than a rare one: only an
// entry with one of the contact's numbers or its birthday is compared.
void TestDuplicateCheck::repeatedName()
{
    QList<Contact> book;
    // Days run from 1 to 28, so every date is valid in every month. The numbers run from 030
    // 100000 to 030 101999.
    for (int i = 0; i < 2000; ++i)
        book.append({u"Thomas Müller"_s,
                     u"030 %1"_s.arg(100000 + i),
                     {},
                     u"%1.%2.1970"_s.arg(1 + i % 28).arg(1 + i % 12),
                     {}});
    const DuplicateCheck check(book);
    for (int i = 0; i < 100; ++i)
        QVERIFY(!check.isDuplicate({u"Thomas Müller"_s, u"040 %1"_s.arg(i), {}, {}, {}}));
    // The counter adds up over calls. An index by name alone would have cost 2000 comparisons per
    // question here; the number below belongs to one entry, i = 1500, and may cost just one.
    QCOMPARE(check.comparisons(), 0);
    QVERIFY(check.isDuplicate({u"THOMAS MULLER"_s, u"+49 30 101500 (mobil)"_s, {}, {}, {}}));
    QCOMPARE(check.comparisons(), 1);
}

void TestDuplicateCheck::matchesNamesEveryEntryInOrder()
{
    // Names that share a chain of the index, among others that do not.
    DuplicateCheck check({Contact{u"Anna"_s, u"030 1"_s, {}, {}, {}},
                          Contact{u"Bert"_s, u"030 1"_s, {}, {}, {}},
                          Contact{u"anna"_s, {}, {}, u"1.2.1980"_s, {}},
                          Contact{u"Anna"_s, u"030 2"_s, {}, {}, {}}});
    check.add(Contact{u"ANNA"_s, u"+49 30 1"_s, {}, {}, {}});
    const Contact anna{u"Anna"_s, u"030 1"_s, {}, u"01.02.1980"_s, {}};
    // Entry 0 matches by number, 2 by birthday and 4, entered by add(), by number again. Entry 1
    // has the number under another name, and 3 has the name with another number.
    QCOMPARE(check.matches(anna), QList<qsizetype>({0, 2, 4}));
    QCOMPARE(check.matches(Contact{u"Carla"_s, u"030 1"_s, {}, {}, {}}), QList<qsizetype>());
}

void TestDuplicateCheck::largeBook()
{
    QList<Contact> book;
    book.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        book.append({u"Person Nummer %1 Ä"_s.arg(i),
                     u"030 %1 (privat)"_s.arg(i),
                     u"Weg %1"_s.arg(i),
                     u"01.01.1970"_s,
                     {}});
    QList<Contact> imports;
    for (int i = 0; i < 10000; ++i)
        imports.append(
            {u"person nummer %1 a"_s.arg(i * 17), u"+49 30 %1"_s.arg(i * 17), {}, {}, {}});

    const DuplicateCheck check(book);
    int duplicates = 0;
    for (const Contact& contact : std::as_const(imports))
        duplicates += check.isDuplicate(contact) ? 1 : 0;
    // i * 17 stays below 100,000 for the first 5,883 imports.
    QCOMPARE(duplicates, 5883);
    // The last hit is 5882 * 17 = 99,994. Each hit costs one comparison, and the 4,117 imports
    // beyond the book cost none.
    QCOMPARE(check.comparisons(), 5883);
}

QTEST_GUILESS_MAIN(TestDuplicateCheck)
#include "tst_duplicatecheck.moc"
