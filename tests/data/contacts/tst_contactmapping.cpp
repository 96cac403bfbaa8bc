/*
 * Checks the mapping between vCard properties and the five text cells of a contact in both
 * directions. One group of tests feeds card lines through the reader and compares cells, another
 * looks at single properties of an exported card, and the round trips send a contact out as bytes
 * and back in versions 3.0, 4.0 and 2.1. Besides equal cells, the round trips check whether the
 * card needed the fallback that keeps a cell whole. The last test does the round trip with a
 * folder of sample cards and is skipped if that folder holds none.
 */
#include "CardFixture.h"
#include "ContactImport.h"
#include "ContactMapping.h"
#include "VCardReader.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using CardFixture::find;
using CardFixture::hasFallback;
using CardFixture::throughBytes;

// Qt Test keeps table values as QVariant, so a type used in a column has to be known to the
// meta-type system before the first addColumn or QFETCH with it.
Q_DECLARE_METATYPE(Contact)
Q_DECLARE_METATYPE(VCardVersion)

namespace {

// Wraps the lines in a 3.0 card, reads it and maps the first card found. The lines must bring
// their own final CR LF, or END:VCARD would become part of the last value. If no card is read, the
// empty contact returned makes the comparison fail without touching an empty list.
Contact imported(const QByteArray& lines)
{
    const VCardReader::Result result =
        VCardReader::read(QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n"));
    return result.cards.isEmpty() ? Contact() : ContactMapping::toContact(result.cards.first());
}

} // namespace

class TestContactMapping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void import_data();
    void import();
    void birthday_data();
    void birthday();
    void exportProperties_data();
    void exportProperties();
    void roundTrip_data();
    void roundTrip();
    void corpusRoundTrip();
};

void TestContactMapping::import_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<Contact>("expected");

    // FN wins over N and is not tidied: the two blanks in the middle stay.
    QTest::newRow("FN as it stands") << "FN:Dr. Erika  Mustermann\r\nN:X;Y;;;\r\n"_ba
                                     << Contact{u"Dr. Erika  Mustermann"_s, {}, {}, {}, {}};
    // N lists family name, given name, further names, prefix and suffix; the cell puts the prefix
    // first and the family name just before the suffix.
    QTest::newRow("N without FN") << "N:Mustermann;Erika;Maria;Dr.;jun.\r\n"_ba
                                  << Contact{u"Dr. Erika Maria Mustermann jun."_s, {}, {}, {}, {}};
    // Only the preferred number moves to the front; the others keep the order of the card. A
    // number without a type gets no label, and work with fax merges into one.
    QTest::newRow("numbers, preferred first, German labels")
        << "FN:A\r\nTEL;TYPE=home:030 123\r\nTEL;TYPE=cell,pref:0170 1234567\r\nTEL:089 5\r\n"
           "TEL;TYPE=work,fax:040 9\r\n"_ba
        << Contact{u"A"_s,
                   u"0170 1234567 (mobil); 030 123 (privat); 089 5; 040 9 (Fax dienstlich)"_s,
                   {},
                   {},
                   {}};
    // PREF=1 outranks PREF=2, and a number without a rank comes after both.
    QTest::newRow("4.0 pref rank")
        << "FN:A\r\nTEL;TYPE=work;PREF=2:1\r\nTEL;TYPE=pager;PREF=1:2\r\nTEL;TYPE=car:3\r\n"_ba
        << Contact{u"A"_s, u"2 (Pager); 1 (dienstlich); 3 (Auto)"_s, {}, {}, {}};
    // A group prefix such as item1 ties a label to its number, whatever the case of its letters.
    // Labels inside the _$!<...>!$_ marks are translated, others stand as written, and "Oma" beats
    // TYPE=HOME.
    QTest::newRow("Apple labels")
        << "FN:A\r\nitem1.TEL:0170 1\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\nitem2.TEL;TYPE=HOME:2\r\n"
           "item2.X-ABLabel:Oma\r\nITEM3.TEL:3\r\nitem3.X-ABLABEL:_$!<WorkFAX>!$_\r\n"_ba
        << Contact{u"A"_s, u"0170 1 (mobil); 2 (Oma); 3 (Fax dienstlich)"_s, {}, {}, {}};
    // German type words work like the standard ones, but a label of the group still goes before
    // TYPE: the last number is "Büro", not "dienstlich".
    QTest::newRow("German words in TYPE")
        << "FN:A\r\nTEL;TYPE=Handy:1\r\nTEL;TYPE=ARBEIT,fax:2\r\nTEL;TYPE=zu Hause:3\r\n"
           "item1.TEL;TYPE=WORK:4\r\nitem1.X-ABLabel:Büro\r\n"_ba
        << Contact{u"A"_s, u"1 (mobil); 2 (Fax dienstlich); 3 (privat); 4 (Büro)"_s, {}, {}, {}};
    QTest::newRow("tel URI") << "FN:A\r\nTEL;VALUE=uri;TYPE=cell:tel:+49-170-1234567\r\n"_ba
                             << Contact{u"A"_s, u"+49-170-1234567 (mobil)"_s, {}, {}, {}};
    // Equal numbers are not merged, and a type that is not known adds no label instead of hiding
    // the number.
    QTest::newRow("no number dropped")
        << "FN:A\r\nTEL;TYPE=cell:1\r\nTEL;TYPE=cell:1\r\nTEL;TYPE=x-custom:2\r\n"_ba
        << Contact{u"A"_s, u"1 (mobil); 1 (mobil); 2"_s, {}, {}, {}};
    QTest::newRow("German address, country left out")
        << "FN:A\r\nADR;TYPE=home:;;Hauptstraße 5;Berlin;;10115;Deutschland\r\n"_ba
        << Contact{u"A"_s, {}, u"Hauptstraße 5, 10115 Berlin"_s, {}, {}};
    // The cell holds one address, the preferred one; the rest go to info with their labels. "DE"
    // is left out just like "Deutschland", while "Österreich" stays.
    QTest::newRow("preferred address first, others in info")
        << "FN:A\r\nADR;TYPE=work:;;Amt 1;Wien;;1010;Österreich\r\nADR;TYPE=home,pref:;;Weg "
           "2;Köln;;50667;DE\r\nitem1.ADR:;;Hof 3;Ulm;;89073;\r\nitem1.X-ABLabel:Ferien\r\n"_ba
        << Contact{
               u"A"_s,
               {},
               u"Weg 2, 50667 Köln"_s,
               {},
               u"Adresse (dienstlich): Amt 1, 1010 Wien, Österreich\r\nAdresse (Ferien): Hof 3, "
               "89073 Ulm"_s};
    // Info follows a fixed order of kinds, not that of the card: NOTE comes first in the input and
    // last in the cell. Among the e-mails the preferred one leads, and the escaped \n turns into
    // CR LF.
    QTest::newRow("info lines, then the note")
        << "FN:A\r\nNOTE:erste "
           "Zeile\\nzweite\r\nEMAIL;TYPE=work:a@b.de\r\nEMAIL;TYPE=pref:p@b.de\r\n"
           "ORG:Firma GmbH;Einkauf\r\nTITLE:Leiterin\r\nURL:https://b.de\r\nNICKNAME:Eri\r\n"_ba
        << Contact{u"A"_s,
                   {},
                   {},
                   {},
                   u"E-Mail: p@b.de\r\nE-Mail: a@b.de\r\nFirma: Firma GmbH, Einkauf\r\nPosition: "
                   "Leiterin\r\nWeb: https://b.de\r\nSpitzname: Eri\r\nerste Zeile\r\nzweite"_s};
}

void TestContactMapping::import()
{
    QFETCH(QByteArray, lines);
    QFETCH(Contact, expected);

    // Comparing cell by cell makes a failure name the cell that differs.
    const Contact contact = imported(lines);
    QCOMPARE(contact.name, expected.name);
    QCOMPARE(contact.telefon, expected.telefon);
    QCOMPARE(contact.adresse, expected.adresse);
    QCOMPARE(contact.geburtstag, expected.geburtstag);
    QCOMPARE(contact.info, expected.info);
}

void TestContactMapping::birthday_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("cell");

    QTest::newRow("extended") << "BDAY:1980-12-24"_ba << u"24.12.1980"_s;
    QTest::newRow("basic") << "BDAY:19801224"_ba << u"24.12.1980"_s;
    // The date is taken as written, without conversion to local time; west of Greenwich that would
    // give the 23rd.
    QTest::newRow("UTC midnight stays on its day")
        << "BDAY:1980-12-24T00:00:00Z"_ba << u"24.12.1980"_s;
    // In UTC this moment is 04:30 on the 25th, so a conversion would show here as well.
    QTest::newRow("late time with offset")
        << "BDAY:1980-12-24T23:30:00-05:00"_ba << u"24.12.1980"_s;
    QTest::newRow("4.0 no year") << "BDAY:--1224"_ba << u"24.12."_s;
    QTest::newRow("3.0 no year") << "BDAY:--12-24"_ba << u"24.12."_s;
    // The year 1604 stands for a birthday without a year. As a leap year it can hold 29 February,
    // which the next row uses.
    QTest::newRow("Apple no year") << "BDAY;X-APPLE-OMIT-YEAR=1604:1604-12-24"_ba << u"24.12."_s;
    QTest::newRow("Apple 1604 without param") << "BDAY:1604-02-29"_ba << u"29.02."_s;
    QTest::newRow("year 0") << "BDAY:0000-03-01"_ba << u"01.03."_s;
    QTest::newRow("text") << "BDAY;VALUE=text:circa 1800"_ba << u"circa 1800"_s;
    // 1981 was no leap year, so the value fails as a date and is kept as the text it was, without
    // being reordered.
    QTest::newRow("no such day") << "BDAY:1981-02-29"_ba << u"1981-02-29"_s;
    // Export writes a birthday that is no date as such a line in the note; import has to bring it
    // back to its cell.
    QTest::newRow("text in the note")
        << "NOTE:Geburtstag: Ostern 1970\\nmehr"_ba << u"Ostern 1970"_s;
}

void TestContactMapping::birthday()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, cell);

    QCOMPARE(imported(QByteArray("FN:A\r\n" + line + "\r\n")).geburtstag, cell);
}

void TestContactMapping::exportProperties_data()
{
    QTest::addColumn<Contact>("contact");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QStringList>("components");

    const Contact base{u"Erika Maria Mustermann"_s, {}, {}, {}, {}};
    Contact withBirthday = base;
    // Streaming into a row copies the contact, so the variable can be changed for the next row
    // without touching this one.
    withBirthday.geburtstag = u"24.12.1980"_s;
    QTest::newRow("birthday") << withBirthday << u"BDAY"_s << QStringList{"1980-12-24"};
    withBirthday.geburtstag = u"im Frühling"_s;
    QTest::newRow("birthday as text")
        << withBirthday << u"NOTE"_s << QStringList{"Geburtstag: im Frühling"};
    // One info cell is taken apart here: the labelled lines become properties of their own, and
    // only "Notiz" is left for the note.
    Contact withInfo = base;
    withInfo.info = u"E-Mail: e@m.de\r\nFirma: A; B\r\nNotiz"_s;
    QTest::newRow("e-mail from info") << withInfo << u"EMAIL"_s << QStringList{"e@m.de"};
    QTest::newRow("company from info") << withInfo << u"ORG"_s << QStringList{"A; B"};
    QTest::newRow("rest of info as note") << withInfo << u"NOTE"_s << QStringList{"Notiz"};
}

void TestContactMapping::exportProperties()
{
    QFETCH(Contact, contact);
    QFETCH(QString, property);
    QFETCH(QStringList, components);

    const VCard card = ContactMapping::toCard(contact, VCardVersion::V30);
    const VCardProperty* found = find(card, property);
    QVERIFY(found);
    // A single entry is compared with the whole value, so "A; B" has to come out as one company
    // name, not as two parts.
    if (components.size() > 1)
        QCOMPARE(found->components, components);
    else
        QCOMPARE(found->value, components.constFirst());
    // These contacts fit the standard properties, so an extra copy of a cell in the card would be
    // a mistake.
    QVERIFY(!hasFallback(card));
}

void TestContactMapping::roundTrip_data()
{
    QTest::addColumn<Contact>("contact");
    // Whether the standard properties alone carry the contact; where they
    // cannot, the card keeps the cell whole.
    QTest::addColumn<bool>("standard");
    // The same for version 2.1, which cannot escape a backslash.
    QTest::addColumn<bool>("standardIn21");

    // The info lines stand in the order in which the import writes them, which lets each become a
    // property and return to its place.
    QTest::newRow("everything") << Contact{u"Jürgen Müßig"_s,
                                           u"0170 1234567 (mobil); 030 123 (privat); 040 9 (Fax)"_s,
                                           u"Königsallee 1, 40212 Düsseldorf"_s, u"24.12.1980"_s,
                                           u"E-Mail: j@m.de\r\nE-Mail: k@m.de\r\nFirma: Müßig & "
                                           "Söhne\r\nPosition: Chef\r\nWeb: https://m.de\r\n"
                                           "Spitzname: Jü\r\nAdresse (dienstlich): Amt 1, 1010 "
                                           "Wien, Österreich\r\nNotiz\r\nzweite Zeile"_s}
                                << true << true;
    QTest::newRow("empty") << Contact{} << true << true;
    // These characters separate or escape parts in a vCard, so each must be escaped on export and
    // restored on import. The backslash before the final n must not come back as a line break.
    QTest::newRow("separators and backslashes") << Contact{u"A|B; C, D \\ E"_s,
                                                           u"030 1; 030 2"_s,
                                                           u"Weg 1; Hof, 10115 Berlin"_s,
                                                           {},
                                                           u"a;b,c|d\\e\\\\f\\n"_s}
                                                << true << true;
    QTest::newRow("reversed name, year-less birthday")
        << Contact{u"Mustermann, Erika"_s, {}, {}, u"29.02."_s, {}} << true << true;
    QTest::newRow("own labels")
        << Contact{u"A"_s, u"1 (Oma); 2 (Auto); 3 (mobil dienstlich)"_s, {}, {}, {}} << true
        << true;
    QTest::newRow("birthday as text")
        << Contact{u"A"_s, {}, {}, u"Ostern"_s, u"Notiz"_s} << true << true;
    QTest::newRow("foreign address")
        << Contact{u"A"_s, {}, u"Rue 1, 75001 Paris, Frankreich"_s, {}, {}} << true << true;
    // The import leaves Germany out, as German users write addresses.
    QTest::newRow("address with Deutschland")
        << Contact{u"A"_s, {}, u"Weg 1, 10115 Berlin, Deutschland"_s, {}, {}} << false << false;
    // Import writes breaks as CR LF, so a lone LF or CR survives only through the cell kept whole.
    QTest::newRow("LF line breaks")
        << Contact{u"A"_s, {}, {}, {}, u"eins\nzwei\rdrei"_s} << false << false;
    QTest::newRow("line break in name and address")
        << Contact{u"A\r\nB"_s, {}, u"Weg 1\r\n10115 Berlin"_s, {}, {}} << false << false;
    // An empty entry and a trailing blank are lost when the list is rebuilt from single numbers,
    // so the properties alone cannot give this cell back.
    QTest::newRow("number that reads otherwise")
        << Contact{u"A"_s, u"030 (alt); ; 040 (privat) "_s, {}, {}, {}} << false << false;
    QTest::newRow("two-digit year") << Contact{u"A"_s, {}, {}, u"24.12.80"_s, {}} << false << false;
    // As properties these lines would return with the e-mail first. Left in the note as they are,
    // they come back unchanged and need no fallback.
    QTest::newRow("labelled lines out of order stay in the note")
        << Contact{u"A"_s, {}, {}, {}, u"Firma: X\r\nE-Mail: a@b.de\r\n"_s} << true << true;
    // As an ADR property this address would fill the empty address cell on import, so it has to
    // remain a line of the note.
    QTest::newRow("address lines without an address")
        << Contact{u"A"_s, {}, {}, {}, u"Adresse (privat): Weg 1, 10115 Berlin"_s} << true << true;
    // Import would move this line to the birthday cell, as the birthday rows show, so the cell
    // must also be kept whole.
    QTest::newRow("note that looks like a birthday")
        << Contact{u"A"_s, {}, {}, {}, u"Geburtstag: gestern"_s} << false << false;
    QTest::newRow("no name but a company")
        << Contact{{}, {}, {}, {}, u"Firma: Bike Shop"_s} << false << false;
    QTest::newRow("blanks around everything")
        << Contact{u" A "_s, u" 1 "_s, u" Weg "_s, u" 24.12.1980 "_s, u" x "_s} << false << false;
    // U+FEFF is also the byte order mark, which readers tend to drop at the start of a text;
    // within a cell it is content and has to survive.
    QTest::newRow("cells starting with U+FEFF")
        << Contact{u"\uFEFFA"_s, u"\uFEFF1"_s, u"\uFEFFWeg 1, 10115 Berlin"_s, {}, u"\uFEFFx"_s}
        << true << true;
    // 2.1 writes every line break as CR LF, 3.0 and 4.0 as LF.
    QTest::newRow("LF in a telephone label")
        << Contact{u"A"_s, u"1 (a\nb)"_s, {}, {}, {}} << true << false;
    // The reverse of the row above: 2.1 gives CR LF back as it was, while 3.0 and 4.0 would return
    // a bare LF.
    QTest::newRow("CR LF in a telephone label")
        << Contact{u"A"_s, u"1 (a\r\nb)"_s, {}, {}, {}} << false << true;
    // In 2.1, "\\;" between two parts reads as an escaped separator.
    QTest::newRow("backslashes ending parts of an address")
        << Contact{u"A"_s, {}, u"Weg 1\\\\, 10115 Berlin\\"_s, {}, {}} << true << false;
}

void TestContactMapping::roundTrip()
{
    QFETCH(Contact, contact);
    QFETCH(bool, standard);
    QFETCH(bool, standardIn21);

    for (const VCardVersion version : {VCardVersion::V30, VCardVersion::V40, VCardVersion::V21}) {
        const Contact back = throughBytes(contact, version);
        // All versions run within one row, so the number of the enumerator in the message tells
        // which one failed.
        const QByteArray label = QByteArray::number(int(version));
        QVERIFY2(back.name == contact.name,
                 QByteArray(label + ": " + back.name.toUtf8()).constData());
        QVERIFY2(back.telefon == contact.telefon,
                 QByteArray(label + ": " + back.telefon.toUtf8()).constData());
        QVERIFY2(back.adresse == contact.adresse,
                 QByteArray(label + ": " + back.adresse.toUtf8()).constData());
        QVERIFY2(back.geburtstag == contact.geburtstag,
                 QByteArray(label + ": " + back.geburtstag.toUtf8()).constData());
        QVERIFY2(back.info == contact.info,
                 QByteArray(label + ": " + back.info.toUtf8()).constData());
        // Checked both ways: a fallback that is missing fails, and so does one that the contact
        // does not need.
        QCOMPARE(hasFallback(ContactMapping::toCard(contact, version)),
                 version == VCardVersion::V21 ? !standardIn21 : !standard);
    }
}

// Cards other programs wrote come back from an export cell for cell, with
// their own UID.
void TestContactMapping::corpusRoundTrip()
{
    const QDir dir(QStringLiteral(ORDALIS_VCARD_CORPUS));
    // Sorting by name gives the same order on each run.
    const QStringList files = dir.entryList({u"*.vcf"_s}, QDir::Files, QDir::Name);
    // A missing corpus skips the test and does not fail it.
    if (files.isEmpty())
        QSKIP("the vCard corpus is not there");
    int contacts = 0;
    for (const QString& file : files) {
        for (const Contact& contact : ContactImport::fromFile(dir.filePath(file)).contacts) {
            ++contacts;
            for (const VCardVersion version :
                 {VCardVersion::V30, VCardVersion::V40, VCardVersion::V21}) {
                const Contact back = throughBytes(contact, version);
                const QByteArray where = file.toUtf8() + " " + QByteArray::number(int(version)) +
                                         ": " + contact.name.toUtf8();
                QVERIFY2(back == contact, where.constData());
                // The UID is checked on its own; a contact that came without one makes no demand
                // on what returns.
                QVERIFY2(contact.uid.isEmpty() || back.uid == contact.uid, where.constData());
            }
        }
    }
    // Without a minimum the test would also pass if the files were there but gave hardly any
    // contacts to compare.
    QVERIFY(contacts > 50);
}

QTEST_GUILESS_MAIN(TestContactMapping)
#include "tst_contactmapping.moc"
