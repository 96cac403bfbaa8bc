/*
 * Edits one cell of a phone's card at a time, patches the card and checks that the entry reads
 * back while the lines of other properties return unchanged and in order. Further tests give a
 * patched card another UID, build cards from nothing and split raw text into lines. CardLines
 * serves as the measuring tool in the patch tests and is checked on its own in the last one.
 */
#include "CardLines.h"
#include "CardPatch.h"
#include "FileForm.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest keeps the Contact column of freshCardReadsBack_data in variants, which need the type
// registered.
Q_DECLARE_METATYPE(Contact)

// What the server keeps: an edit here reaches the server's own card as a
// change of the properties its cells own, and everything else goes back
// byte for byte.
class TestCardPatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs a function with the one of the same name ending in _data and runs it once for
    // each row added there.
    void editKeepsWhatNoCellOwns_data();
    void editKeepsWhatNoCellOwns();
    void entryOfItsOwnGetsAnotherUid();
    void freshCardReadsBack_data();
    void freshCardReadsBack();
    void unfoldsAndKeepsFolds();
};

namespace {

// A phone's card: a folded photo, three e-mail addresses with their kinds,
// an organisation, groups and a label of Apple's, an anniversary and an X-
// property nobody here knows.
const QByteArray PhoneCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:phone-4711\r\n"
    "FN:Anna Łukasiewicz\r\n"
    "N:Łukasiewicz;Anna;;;\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgH\r\n"
    " BwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4z\r\n"
    " NDL/wAALCAABAAEBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAA\r\n"
    "TEL;TYPE=CELL:0171 1234567\r\n"
    "item1.TEL:030 999\r\n"
    "item1.X-ABLABEL:Büro Mitte\r\n"
    "EMAIL;TYPE=HOME:anna@example.org\r\n"
    "EMAIL;TYPE=WORK:anna@firma.example\r\n"
    "EMAIL;TYPE=INTERNET:a.l@example.net\r\n"
    "ORG:Firma GmbH;Vertrieb\r\n"
    "CATEGORIES:Familie,Freunde\r\n"
    "X-ANNIVERSARY:2010-06-12\r\n"
    "item2.X-SOCIALPROFILE:https://social.example/@anna\r\n"
    "item2.X-ABLABEL:Mastodon\r\n"
    "X-PHONE-RINGTONE:klingeling\r\n"
    "ADR;TYPE=HOME:;;Weg 1;Berlin;;10115;\r\n"
    "BDAY:1980-12-11\r\n"
    "NOTE:Kennt Bert\r\n"
    "END:VCARD\r\n";

QList<QByteArray> rawLines(const QByteArray& card)
{
    QList<QByteArray> lines;
    // A raw line keeps its folds and line breaks, so a folded property is one element here.
    for (const CardLines::Line& line : CardLines::of(card))
        lines.append(line.raw);
    return lines;
}

// The lines of `before` that the patch must leave as they were, in order.
QList<QByteArray> keptLines(const QByteArray& before, const QByteArrayList& touched)
{
    QList<QByteArray> kept;
    for (const CardLines::Line& line : CardLines::of(before)) {
        QByteArray owner = line.name;
        // A label belongs to the property of its group, so it may change along with it: touching
        // TEL leaves out both numbers and the label of item1, but still demands the label of
        // item2.
        if (line.name == "X-ABLABEL")
            owner = line.group == "item1" ? "TEL" : "X-SOCIALPROFILE";
        if (!touched.contains(owner))
            kept.append(line.raw);
    }
    return kept;
}

bool inOrder(const QList<QByteArray>& wanted, const QList<QByteArray>& lines)
{
    qsizetype at = 0;
    for (const QByteArray& line : wanted) {
        // Each search starts from the last hit, so a line that moved ahead of its predecessor is
        // not found. Other lines may stand in between, since a patch may add some.
        at = lines.indexOf(line, at);
        if (at < 0)
            return false;
    }
    return true;
}

} // namespace

void TestCardPatch::editKeepsWhatNoCellOwns_data()
{
    // The index into FileForm::Cells: 0 name, 1 phone, 2 address, 3 birthday, 4 info.
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("text");
    // The properties the edit may rewrite; every other line stays.
    QTest::addColumn<QByteArrayList>("touched");

    // The first two numbers repeat what the card holds: TYPE=CELL reads as "(mobil)", a group's
    // label as the text in brackets.
    QTest::newRow("a number added")
        << 1 << "0171 1234567 (mobil); 030 999 (Büro Mitte); 089 5" << QByteArrayList{"TEL"};
    // Two new labels need groups of their own while item2 is taken by another property.
    QTest::newRow("numbers with labels of their own")
        << 1 << "0171 1234567 (mobil); 0228 1 (Ferienhaus); 0228 2 (Boot)" << QByteArrayList{"TEL"};
    QTest::newRow("the name") << 0 << "Anna Lukasiewicz-Berg" << QByteArrayList{"FN", "N"};
    QTest::newRow("the address") << 2 << "Weg 2\r\n10115 Berlin" << QByteArrayList{"ADR"};
    QTest::newRow("the birthday") << 3 << "11.12.1981" << QByteArrayList{"BDAY"};
    // A text that is no date may need the note as well as BDAY, so both may change.
    QTest::newRow("a birthday that is no date")
        << 3 << "im Dezember" << QByteArrayList{"BDAY", "NOTE"};
    // The info cell gathers e-mails, organisation and note. Only its last line differs from the
    // card, so EMAIL and ORG must come back untouched.
    QTest::newRow("info: the note only")
        << 4
        << "E-Mail: anna@example.org\r\nE-Mail: anna@firma.example\r\n"
           "E-Mail: a.l@example.net\r\nFirma: Firma GmbH, Vertrieb\r\nKennt Bert und Carla"
        << QByteArrayList{"NOTE"};
    // The second e-mail differs and the "Firma" line is missing, so EMAIL and ORG may both be
    // rewritten.
    QTest::newRow("info: an address gone, one e-mail changed")
        << 4
        << "E-Mail: anna@example.org\r\nE-Mail: anna@neu.example\r\n"
           "E-Mail: a.l@example.net\r\nKennt Bert"
        << QByteArrayList{"EMAIL", "ORG", "NOTE"};
}

void TestCardPatch::editKeepsWhatNoCellOwns()
{
    QFETCH(int, cell);
    QFETCH(QString, text);
    QFETCH(QByteArrayList, touched);

    Contact contact = CardPatch::read(PhoneCard);
    // The file's form: the name as the file stores it.
    QCOMPARE(contact.name, u"Anna Lukasiewicz"_s);
    contact.*FileForm::Cells[cell] = text;
    // All flags start as false, so the patch is told of this one cell only.
    CardPatch::Cells changed{};
    changed[size_t(cell)] = true;
    const QByteArray sent = CardPatch::patched(PhoneCard, contact, changed);

    // Reading yields the file's form, so the edited contact is brought into that form before
    // comparing.
    QCOMPARE(CardPatch::read(sent), FileForm::of(contact));
    const QList<QByteArray> lines = rawLines(sent);
    QVERIFY2(inOrder(keptLines(PhoneCard, touched), lines), sent.constData());
    // The name the file cannot hold stays on the server as it was, unless
    // it was the name that changed.
    if (cell != 0)
        QVERIFY(lines.contains("FN:Anna Łukasiewicz\r\n"));
    // Each group names one property and its label, also where the server's
    // card already used the names our labels come with.
    QHash<QByteArray, int> properties;
    QHash<QByteArray, int> labels;
    for (const CardLines::Line& line : CardLines::of(sent)) {
        // Counts labels and labelled properties apart: item1.TEL with its label gives 1 and 1,
        // while a new label put into item2 would give 2 labels there.
        if (!line.group.isEmpty())
            ++(line.name == "X-ABLABEL" ? labels : properties)[line.group];
    }
    // Goes through the labels only; a group without one is not checked.
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        QVERIFY2(it.value() == 1 && properties.value(it.key()) == 1, it.key().constData());
    QVERIFY(lines.contains("item2.X-ABLABEL:Mastodon\r\n"));
    QCOMPARE(sent.count("UID:"), 1);
}

void TestCardPatch::entryOfItsOwnGetsAnotherUid()
{
    Contact copy = CardPatch::read(PhoneCard);
    copy.info += u"\r\nKonflikt"_s;
    // Only info is marked as changed; the last argument replaces the UID. Its semicolon is a
    // separator in vCards and must survive writing and reading.
    const QByteArray sent =
        CardPatch::patched(PhoneCard, copy, {false, false, false, false, true}, u"neu;1"_s);
    QCOMPARE(CardPatch::uidOf(sent), u"neu;1"_s);
    // The new UID has to take the place of the phone's, not stand beside it.
    QCOMPARE(sent.count("UID:"), 1);
    QCOMPARE(CardPatch::read(sent), copy);
    QVERIFY(rawLines(sent).contains(rawLines(PhoneCard)[4])); // the photo
}

void TestCardPatch::freshCardReadsBack_data()
{
    QTest::addColumn<Contact>("contact");
    QTest::newRow("plain") << Contact{"Bert Meier", "030 1", "Weg 1\r\nBerlin", "24.12.1980",
                                      "Kennt Anna"};
    // The comma in the name must not split it, and the info text has to come back in the same
    // order from its e-mail, organisation and two-line note.
    QTest::newRow("labels and lines")
        << Contact{"Meier, Bert", "0171 2 (mobil); 030 3 (Büro Nord)", "", "",
                   "E-Mail: b@example.org\r\nFirma: X\r\nNotiz\r\nzweite Zeile"};
    QTest::newRow("a birthday that is no date") << Contact{"Ute", "", "", "Mai", ""};
}

void TestCardPatch::freshCardReadsBack()
{
    QFETCH(Contact, contact);
    const QByteArray card = CardPatch::fresh(contact, u"ordalis-1"_s);
    QVERIFY(card.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ordalis-1\r\n"));
    QVERIFY(card.endsWith("END:VCARD\r\n"));
    // The rows are already in the file's form, so the contact must return exactly as given.
    QCOMPARE(CardPatch::read(card), contact);
    QCOMPARE(CardPatch::uidOf(card), u"ordalis-1"_s);
}

void TestCardPatch::unfoldsAndKeepsFolds()
{
    // Mixes text before the card, bare LF endings, a folded number, a quoted-printable line
    // continued by "=" and the start of a second card.
    const QList<CardLines::Line> lines =
        CardLines::of("junk\r\nBEGIN:VCARD\nitem7.tel;type=cell:0\n"
                      " 171\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\n"
                      "b\nEND:VCARD\nBEGIN:VCARD\n");
    // BEGIN, TEL, NOTE and END remain: what precedes the first card or follows its end is left
    // out.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1].group, QByteArray("item7"));
    QCOMPARE(lines[1].name, QByteArray("TEL"));
    // Unfolding takes away the break and the one space after it: "0" and " 171" become "0171".
    QCOMPARE(lines[1].value(), QByteArray("0171"));
    QCOMPARE(lines[1].raw, QByteArray("item7.tel;type=cell:0\n 171\n"));
    QCOMPARE(lines[2].name, QByteArray("NOTE"));
    // Here the "=" at the end joins the next line, although that one has no leading space.
    QCOMPARE(lines[2].raw, QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE:a=\nb\n"));
    QCOMPARE(lines[3].raw, QByteArray("END:VCARD\n"));
}

// Runs without a GUI application. The moc include below is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestCardPatch)
#include "tst_cardpatch.moc"
