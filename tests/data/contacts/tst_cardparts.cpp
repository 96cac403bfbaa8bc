/*
 * Checks how the free text in a contact's cells is split into vCard properties and put together
 * again. A test fills the cell in question, lets ContactMapping::toCard build the card and
 * compares the properties with a table; the contact also goes through VCardWriter and VCardReader,
 * and the cell has to come back. Where text does not fit a pattern exactly, the tables expect it
 * unsplit instead of a guess. Contact is initialised by position as name, telefon, adresse,
 * geburtstag and info, so a new order of its fields would put the cells in the wrong place.
 */
#include "BirthdayText.h"
#include "CardFixture.h"
#include "ContactMapping.h"
#include "CsvWriter.h"
#include "VCardReader.h"
#include "VCardWriter.h"

#include <QTest>

using namespace Qt::StringLiterals;
using CardFixture::find;
using CardFixture::hasFallback;
using CardFixture::throughBytes;

// Lets a vCard version be a column in birthdayExport_data.
Q_DECLARE_METATYPE(VCardVersion)

// An export splits each cell into the parts that readers show on their
// own: the kinds of numbers, the birthday, the address, the e-mail
// addresses in info and the name, and every cell still comes back.
class TestCardParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void phoneLabels_data();
    void phoneLabels();
    void birthdayExport_data();
    void birthdayExport();
    void addressParts_data();
    void addressParts();
    void emailsInInfo_data();
    void emailsInInfo();
    void nameParts_data();
    void nameParts();
};

// The label column is what stands in brackets behind a number, and types is the full set expected
// from CELL, WORK, HOME and FAX.
void TestCardParts::phoneLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("types");
    // Whether the card names the label itself (X-ABLabel) besides the types.
    QTest::addColumn<bool>("ownLabel");

    QTest::newRow("Handy") << u"Handy"_s << QStringList{"CELL"} << true;
    // Case does not matter for finding the type, but the label has to come back in capitals, so
    // the card must carry it.
    QTest::newRow("HANDY") << u"HANDY"_s << QStringList{"CELL"} << true;
    QTest::newRow("Mobiltelefon") << u"Mobiltelefon"_s << QStringList{"CELL"} << true;
    // The type alone is enough here: CELL reads back as "mobil", so a label of its own would add
    // nothing. "privat" and HOME below work the same way.
    QTest::newRow("mobil, the program's own") << u"mobil"_s << QStringList{"CELL"} << false;
    QTest::newRow("Arbeit") << u"Arbeit"_s << QStringList{"WORK"} << true;
    QTest::newRow("geschäftlich") << u"geschäftlich"_s << QStringList{"WORK"} << true;
    QTest::newRow("Büro") << u"Büro"_s << QStringList{"WORK"} << true;
    QTest::newRow("dienstl.") << u"dienstl."_s << QStringList{"WORK"} << true;
    QTest::newRow("privat, the program's own") << u"privat"_s << QStringList{"HOME"} << false;
    QTest::newRow("zu Hause") << u"zu Hause"_s << QStringList{"HOME"} << true;
    QTest::newRow("Festnetz") << u"Festnetz"_s << QStringList{"HOME"} << true;
    // Each word is looked up by itself, so one label can give two types; a slash separates words
    // as a blank does.
    QTest::newRow("Fax Büro") << u"Fax Büro"_s << QStringList{"FAX", "WORK"} << true;
    QTest::newRow("Fax/privat") << u"Fax/privat"_s << QStringList{"FAX", "HOME"} << true;
    QTest::newRow("Handy Arbeit") << u"Handy Arbeit"_s << QStringList{"CELL", "WORK"} << true;
    // "Telefon" and the number say nothing about the kind and are passed over, which leaves WORK
    // from "Arbeit".
    QTest::newRow("Telefon Arbeit 2") << u"Telefon Arbeit 2"_s << QStringList{"WORK"} << true;
    QTest::newRow("own word") << u"Oma"_s << QStringList() << true;
    // One unknown word is enough to drop the types, even beside a known one: "Handy" alone gives
    // CELL, "Handy Oma" gives none.
    QTest::newRow("kind and own word") << u"Handy Oma"_s << QStringList() << true;
    QTest::newRow("filler alone") << u"Telefon"_s << QStringList() << true;
}

// A German word for a kind gives the number its vCard type, for readers
// that know no X-ABLabel, and the label itself still comes back.
void TestCardParts::phoneLabels()
{
    QFETCH(QString, label);
    QFETCH(QStringList, types);
    QFETCH(bool, ownLabel);

    // For "Handy" the cell reads "0170 1 (Handy); 030 2". The labelled number comes first because
    // find returns the first TEL, and the second has no label, so an X-ABLABEL in the card can
    // come only from the first.
    const Contact contact{u"A"_s, u"0170 1 ("_s + label + u"); 030 2"_s, {}, {}, {}};
    for (const VCardVersion version : {VCardVersion::V30, VCardVersion::V40, VCardVersion::V21}) {
        // The types are checked on the card as read from the bytes, so a type that the writer
        // drops or the reader does not understand is noticed in each version.
        const QByteArray bytes =
            VCardWriter(version).write({ContactMapping::toCard(contact, version)});
        const VCardReader::Result read = VCardReader::read(bytes);
        QCOMPARE(read.cards.size(), 1);
        const VCard& card = read.cards.constFirst();
        const VCardProperty* tel = find(card, u"TEL");
        QVERIFY(tel);
        QStringList written;
        // Types other than these four are not compared, so a version may add further ones without
        // failing the test.
        for (const QString& type : {u"CELL"_s, u"WORK"_s, u"HOME"_s, u"FAX"_s}) {
            if (tel->hasType(type))
                written.append(type);
        }
        QStringList expected = types;
        // The order of types has no meaning: this loop collects WORK before FAX, while the table
        // says FAX, WORK.
        std::sort(expected.begin(), expected.end());
        std::sort(written.begin(), written.end());
        QCOMPARE(written, expected);
        // The name is looked up in capitals, which is how the card read back holds it.
        QCOMPARE(find(card, u"X-ABLABEL") != nullptr, ownLabel);
        QCOMPARE(ContactMapping::toContact(card).telefon, contact.telefon);
        QVERIFY(!hasFallback(card));
    }
}

// Three cells in each of three versions make nine rows. Only the rows without a year differ
// between versions, in the value and in the parameter.
void TestCardParts::birthdayExport_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<VCardVersion>("version");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("omitYear");

    for (const auto& [label, version] :
         {std::pair{"2.1", VCardVersion::V21}, std::pair{"3.0", VCardVersion::V30},
          std::pair{"4.0", VCardVersion::V40}}) {
        const bool v40 = version == VCardVersion::V40;
        QTest::addRow("%s with year", label)
            << u"24.12.1980"_s << version << u"1980-12-24"_s << QStringList();
        // "24.12." becomes --1224 in 4.0. The older versions get 1604-12-24 with
        // X-APPLE-OMIT-YEAR=1604, which tells a reader that the year is only a filler.
        QTest::addRow("%s without year", label)
            << u"24.12."_s << version << (v40 ? u"--1224"_s : u"1604-12-24"_s)
            << (v40 ? QStringList() : QStringList{u"1604"_s});
        // The filler has to be a leap year, or this date would not exist. 1604 is one: it divides
        // by 4 and is no full century.
        QTest::addRow("%s 29 February without year", label)
            << u"29.02."_s << version << (v40 ? u"--0229"_s : u"1604-02-29"_s)
            << (v40 ? QStringList() : QStringList{u"1604"_s});
    }
}

// Versions 2.1 and 3.0 define no date without a year; readers take Apple's.
void TestCardParts::birthdayExport()
{
    QFETCH(QString, cell);
    QFETCH(VCardVersion, version);
    QFETCH(QString, value);
    QFETCH(QStringList, omitYear);

    const Contact contact{u"A"_s, {}, {}, cell, {}};
    const QByteArray bytes = VCardWriter(version).write({ContactMapping::toCard(contact, version)});
    const VCardReader::Result read = VCardReader::read(bytes);
    QCOMPARE(read.cards.size(), 1);
    const VCardProperty* bday = find(read.cards.constFirst(), u"BDAY");
    // Shows the whole card when BDAY is missing, since the bytes tell what was written in its
    // place.
    QVERIFY2(bday, bytes.constData());
    QCOMPARE(bday->value, value);
    // An empty list means that the parameter is absent, as it must be when the year is real or the
    // version can leave it out.
    QCOMPARE(bday->param(u"X-APPLE-OMIT-YEAR"), omitYear);
    QVERIFY(!hasFallback(read.cards.constFirst()));
    // Compared with the program's own spelling of the date and not with the cell itself. The
    // dereference requires each cell in the table to be readable as a birthday.
    QCOMPARE(ContactMapping::toContact(read.cards.constFirst()).geburtstag,
             BirthdayText::cellText(*BirthdayText::fromCell(cell)));
}

void TestCardParts::addressParts_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("components");

    // The seven components of ADR are post office box, extended address, street, city, region,
    // postal code and country. Box and region stay empty, as these cells never fill them.
    auto parts = [](const char* extended, const char* street, const char* city, const char* code,
                    const char* country) {
        return QStringList{
            {}, QString::fromUtf8(extended), QString::fromUtf8(street), QString::fromUtf8(city),
            {}, QString::fromUtf8(code),     QString::fromUtf8(country)};
    };
    // A cell that cannot be split goes unchanged into the street, the third component, and the
    // others stay empty.
    auto whole = [](const QString& cell) { return QStringList{{}, {}, cell, {}, {}, {}, {}}; };

    // The comma parts the street from "10115 Berlin", and the first blank there parts the postcode
    // from the city.
    QTest::newRow("one line") << u"Hauptstraße 5, 10115 Berlin"_s
                              << parts("", "Hauptstraße 5", "Berlin", "10115", "");
    QTest::newRow("with Deutschland") << u"Lindenweg 9, 10115 Berlin, Deutschland"_s
                                      << parts("", "Lindenweg 9", "Berlin", "10115", "Deutschland");
    QTest::newRow("foreign country") << u"Rue 1, 75001 Paris, Frankreich"_s
                                     << parts("", "Rue 1", "Paris", "75001", "Frankreich");
    QTest::newRow("country in English")
        << u"Bahnhofstrasse 1, 8001 Zürich, Switzerland"_s
        << parts("", "Bahnhofstrasse 1", "Zürich", "8001", "Switzerland");
    // This row and the next two give the same components from three different separators. The
    // components alone cannot tell which one to restore, yet the test demands each cell back
    // exactly.
    QTest::newRow("two lines") << u"Lindenweg 9\r\n10115 Berlin"_s
                               << parts("", "Lindenweg 9", "Berlin", "10115", "");
    QTest::newRow("two lines, LF")
        << u"Lindenweg 9\n10115 Berlin"_s << parts("", "Lindenweg 9", "Berlin", "10115", "");
    QTest::newRow("comma before the line break")
        << u"Lindenweg 9,\r\n10115 Berlin"_s << parts("", "Lindenweg 9", "Berlin", "10115", "");
    // Whatever stands before the street goes into the extended address together with its own line
    // break. The street is the last part before the postcode.
    QTest::newRow("lines before the street, country on a line")
        << u"c/o Weiß\r\nHinterhaus\r\nLindenweg 9\r\n10115 Berlin\r\nDeutschland"_s
        << parts("c/o Weiß\r\nHinterhaus", "Lindenweg 9", "Berlin", "10115", "Deutschland");
    QTest::newRow("parts before the street")
        << u"Hinterhaus, 2. OG, Weg 1, 10115 Berlin"_s
        << parts("Hinterhaus, 2. OG", "Weg 1", "Berlin", "10115", "");
    QTest::newRow("city of several words") << u"Weg 1, 60311 Frankfurt am Main"_s
                                           << parts("", "Weg 1", "Frankfurt am Main", "60311", "");
    // A part after the city is taken only if it is a known country. "2. OG" is none, so nothing is
    // split at all.
    QTest::newRow("last part no country")
        << u"Weg 1, 10115 Berlin, 2. OG"_s << whole(u"Weg 1, 10115 Berlin, 2. OG"_s);
    // Even with a country at the end, "Mitte" has no component to go to, and splitting would lose
    // it or put it in the wrong place.
    QTest::newRow("two parts after the city")
        << u"Weg 1, 10115 Berlin, Mitte, Deutschland"_s
        << whole(u"Weg 1, 10115 Berlin, Mitte, Deutschland"_s);
    // With one blank this cell would split. The second blank would be lost when the parts are
    // joined again, so the cell stays whole.
    QTest::newRow("blank too many")
        << u"Weg 1,  10115 Berlin"_s << whole(u"Weg 1,  10115 Berlin"_s);
    QTest::newRow("empty line") << u"Weg 1\r\n\r\n10115 Berlin"_s
                                << whole(u"Weg 1\r\n\r\n10115 Berlin"_s);
    QTest::newRow("no postcode") << u"bei Müllers im Hinterhaus"_s
                                 << whole(u"bei Müllers im Hinterhaus"_s);
    // The postcode needs a street before it; otherwise "Weg 1" would be taken for something that
    // follows the city.
    QTest::newRow("postcode first") << u"10115 Berlin, Weg 1"_s << whole(u"10115 Berlin, Weg 1"_s);
}

// Every part that a reader shows on its own, wherever the cell is exactly
// those parts; the cell itself always comes back.
void TestCardParts::addressParts()
{
    QFETCH(QString, cell);
    QFETCH(QStringList, components);

    const Contact contact{u"A"_s, {}, cell, {}, {}};
    for (const VCardVersion version : {VCardVersion::V30, VCardVersion::V40, VCardVersion::V21}) {
        const VCard card = ContactMapping::toCard(contact, version);
        const VCardProperty* adr = find(card, u"ADR");
        QVERIFY(adr);
        QCOMPARE(adr->components, components);
        // hasFallback is not asked here, unlike in the other tests over all versions: a cell may
        // be carried whole beside its components, as long as it comes back.
        QCOMPARE(throughBytes(contact, version).adresse, cell);
    }
}

void TestCardParts::emailsInInfo_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<QStringList>("emails");
    // The note the card carries.
    QTest::addColumn<QString>("note");

    // A labelled line at the top leaves the note, because EMAIL carries it and reading the card
    // puts the line back in front.
    QTest::newRow("labelled line at the top") << u"E-Mail: petra.lang@example.de\r\nNotiz"_s
                                              << QStringList{"petra.lang@example.de"} << u"Notiz"_s;
    // Further down, the address is copied into EMAIL but its line stays in the note. Taking it out
    // would lose its position, and the info could not come back as it was.
    QTest::newRow("labelled line after the note")
        << u"Notiz zuerst\r\nE-Mail: petra.lang@example.de"_s
        << QStringList{"petra.lang@example.de"}
        << u"Notiz zuerst\r\nE-Mail: petra.lang@example.de"_s;
    // The label may be written Mail or EMAIL, with or without blanks around the colon, and the
    // address is taken without the blanks behind it.
    QTest::newRow("Mail and Email, case aside")
        << u"x\r\nmail:a@b.de\r\nEMAIL :  c@d.org "_s << QStringList{"a@b.de", "c@d.org"}
        << u"x\r\nmail:a@b.de\r\nEMAIL :  c@d.org "_s;
    QTest::newRow("address alone on a line")
        << u"Kollegin\r\n  anna@firma.de\r\nsonst nichts"_s << QStringList{"anna@firma.de"}
        << u"Kollegin\r\n  anna@firma.de\r\nsonst nichts"_s;
    // Both labelled lines at the top leave the note, but only the first is an address. The one at
    // the end of the info is found as well and stays where it is.
    QTest::newRow("top and further down")
        << u"E-Mail: a@b.de\r\nFirma: X\r\nNotiz\r\nb@c.de"_s << QStringList{"a@b.de", "b@c.de"}
        << u"Notiz\r\nb@c.de"_s;
    // The address is listed twice, once per line. The first line left the note and the second did
    // not, so dropping one as a duplicate would make the two harder to match when reading.
    QTest::newRow("the same address twice")
        << u"E-Mail: a@b.de\r\nNotiz\r\nE-Mail: a@b.de"_s << QStringList{"a@b.de", "a@b.de"}
        << u"Notiz\r\nE-Mail: a@b.de"_s;
    // An address counts only when it fills its line or follows a label; a label without an address
    // behind it gives nothing.
    QTest::newRow("address inside a sentence")
        << u"schreibt an a@b.de\r\nMail: bitte nur per Post"_s << QStringList()
        << u"schreibt an a@b.de\r\nMail: bitte nur per Post"_s;
    QTest::newRow("no address") << u"Notiz"_s << QStringList() << u"Notiz"_s;
}

// The vCard and the CSV take the same addresses, and the card reads back
// into the same info.
void TestCardParts::emailsInInfo()
{
    QFETCH(QString, info);
    QFETCH(QStringList, emails);
    QFETCH(QString, note);

    const Contact contact{u"Petra Lang"_s, {}, {}, {}, info};
    QCOMPARE(ContactMapping::emails(contact), emails);
    // The CSV has one column for e-mail and takes the first address. value(0) gives an empty text
    // when there is none, where at(0) would be out of range.
    QCOMPARE(CsvWriter::fields(contact).at(CsvWriter::header().indexOf(u"E-Mail"_s)),
             emails.value(0));
    for (const VCardVersion version : {VCardVersion::V30, VCardVersion::V40, VCardVersion::V21}) {
        const VCard card = ContactMapping::toCard(contact, version);
        QStringList written;
        for (const VCardProperty& property : card) {
            if (property.name == u"EMAIL")
                written.append(property.value);
        }
        QCOMPARE(written, emails);
        const VCardProperty* found = find(card, u"NOTE");
        // A card without a NOTE and one with an empty NOTE count as the same.
        QCOMPARE(found ? found->value : QString(), note);
        QVERIFY(!hasFallback(card));
        QCOMPARE(throughBytes(contact, version).info, info);
    }
}

void TestCardParts::nameParts_data()
{
    QTest::addColumn<QString>("name");
    // Family, given, additional, prefix, suffix.
    QTest::addColumn<QStringList>("n");

    // Without a comma or a particle the last word is the family name and everything before it the
    // given name. A second given name is not moved to the third component, which stays empty
    // throughout this table.
    QTest::newRow("last word") << u"Erika Maria Mustermann"_s
                               << QStringList{"Mustermann", "Erika Maria", "", "", ""};
    QTest::newRow("Nachname, Vorname")
        << u"Mustermann, Erika"_s << QStringList{"Mustermann", "Erika", "", "", ""};
    QTest::newRow("title") << u"Dr. Luisa Fuß"_s << QStringList{"Fuß", "Luisa", "", "Dr.", ""};
    QTest::newRow("titles") << u"Prof. Dr. med. Karl Weber"_s
                            << QStringList{"Weber", "Karl", "", "Prof. Dr. med.", ""};
    QTest::newRow("Dipl.-Ing.") << u"Dipl.-Ing. Uwe Koch"_s
                                << QStringList{"Koch", "Uwe", "", "Dipl.-Ing.", ""};
    QTest::newRow("salutation") << u"Frau Erika Müller"_s
                                << QStringList{"Müller", "Erika", "", "Frau", ""};
    // The family name starts at the first particle and not at the last word, so "von der" goes
    // with "Heide".
    QTest::newRow("particles") << u"Anna-Lena von der Heide"_s
                               << QStringList{"von der Heide", "Anna-Lena", "", "", ""};
    QTest::newRow("van") << u"Ludwig van Beethoven"_s
                         << QStringList{"van Beethoven", "Ludwig", "", "", ""};
    // A capital "De" counts as a particle here because a given name stands before it.
    QTest::newRow("capital particle after the given name")
        << u"Lucia De Luca"_s << QStringList{"De Luca", "Lucia", "", "", ""};
    QTest::newRow("von und zu") << u"Karl-Theodor von und zu Guttenberg"_s
                                << QStringList{"von und zu Guttenberg", "Karl-Theodor", "", "", ""};
    QTest::newRow("particle starts the name")
        << u"von Bülow"_s << QStringList{"von Bülow", "", "", "", ""};
    // Title and suffix are taken off both ends first: "Dr." and "jun." go, "Hans zur Linde" is
    // left, and "zur" starts the family name.
    QTest::newRow("title and particles")
        << u"Dr. Hans zur Linde jun."_s << QStringList{"zur Linde", "Hans", "", "Dr.", "jun."};
    QTest::newRow("reversed with title")
        << u"Fuß, Dr. Luisa"_s << QStringList{"Fuß", "Luisa", "", "Dr.", ""};
    // In the reversed form the particles stand at the end, behind the given name, and have to be
    // moved in front of "Heide".
    QTest::newRow("reversed with particles")
        << u"Heide, Anna-Lena von der"_s << QStringList{"von der Heide", "Anna-Lena", "", "", ""};
    // A comma does not always mean the reversed form: "M.A." is a known suffix, so what stands
    // before the comma is read in normal order.
    QTest::newRow("suffix after a comma")
        << u"Luisa Fuß, M.A."_s << QStringList{"Fuß", "Luisa", "", "", "M.A."};
    // A dot at the end does not make a title, or "J. R." would end up in the prefix.
    QTest::newRow("initial is no title")
        << u"J. R. Tolkien"_s << QStringList{"Tolkien", "J. R.", "", "", ""};
    // A title with nothing behind it is kept as the family name, so that the first component is
    // not empty.
    QTest::newRow("title alone") << u"Dr."_s << QStringList{"Dr.", "", "", "", ""};
    QTest::newRow("one word") << u"Hausarzt"_s << QStringList{"Hausarzt", "", "", "", ""};
}

// Readers put a family name first in a list and a title before the name.
void TestCardParts::nameParts()
{
    QFETCH(QString, name);
    QFETCH(QStringList, n);

    const Contact contact{name, {}, {}, {}, {}};
    const VCard card = ContactMapping::toCard(contact, VCardVersion::V30);
    const VCardProperty* found = find(card, u"N");
    QVERIFY(found);
    QCOMPARE(found->components, n);
    // The components cannot restore the cell by themselves: "Dr. Luisa Fuß" and "Fuß, Dr. Luisa"
    // split into the same five, yet each has to come back in its own order.
    QCOMPARE(throughBytes(contact, VCardVersion::V30).name, name);
}

QTEST_GUILESS_MAIN(TestCardParts)
#include "tst_cardparts.moc"
