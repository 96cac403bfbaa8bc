/*
 * Runs vCard bytes through VCardReader::read and checks what comes out: property values, split
 * components, type and preference parameters, the order of the cards and the counts of what was
 * left out. The _data slots supply raw bytes, so line ends, folds and charsets are spelled out
 * exactly; the slot of the same stem reads and compares them. Later slots follow the cards
 * further, through ContactMapping::toContact or, for real files, through ContactImport::fromFile.
 * Two slots also limit the running time.
 */
#include "CardFixture.h"
#include "ContactImport.h"
#include "ContactMapping.h"
#include "VCardReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using CardFixture::find;

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so the two
// names must change together. QFETCH finds a column by the string given to addColumn, and the
// types must agree too. corpus has no such partner and runs once.
class TestVCardReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void values_data();
    void values();
    void structured_data();
    void structured();
    void params_data();
    void params();
    void cardsAndReport_data();
    void cardsAndReport();
    void hostileInput_data();
    void hostileInput();
    void corpus();
};

void TestVCardReader::values_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");

    QTest::newRow("3.0 plain")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Erika Mustermann\r\nEND:VCARD\r\n"_ba
        << "FN" << u"Erika Mustermann"_s;
    QTest::newRow("3.0 escapes")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:a\\nb\\Nc\\, d\\; e\\\\f\r\nEND:VCARD\r\n"_ba
        << "NOTE" << u"a\nb\nc, d; e\\f"_s;
    // In 2.1 the \t and \n of this path are plain characters; unescaping them as in 3.0 would
    // break the text.
    QTest::newRow("2.1 backslash is text")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE:C:\\temp\\new\r\nEND:VCARD\r\n"_ba
        << "NOTE" << u"C:\\temp\\new"_s;
    QTest::newRow("fold with space")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:Lange \r\n Zeile\r\nEND:VCARD\r\n"_ba
        << "NOTE" << u"Lange Zeile"_s;
    // Unfolding removes the line end and a single blank after it. Here the tab goes and the space
    // behind it stays, which keeps the two words apart.
    QTest::newRow("fold with tab")
        << "BEGIN:VCARD\nVERSION:3.0\nNOTE:Lange\n\t Zeile\nEND:VCARD\n"_ba
        << "NOTE" << u"Lange Zeile"_s;
    // "ü" is C3 BC; the fold falls between the two bytes.
    QTest::newRow("fold inside UTF-8 character")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:M\xC3\r\n \xBCller\r\nEND:VCARD\r\n"_ba
        << "FN" << u"Müller"_s;
    QTest::newRow("LF line ends") << "BEGIN:VCARD\nVERSION:3.0\nFN:Anna\nEND:VCARD\n"_ba
                                  << "FN" << u"Anna"_s;
    // CR CR LF closes a line here; the spare CR may neither stick to the end of "Anna" nor lead to
    // an unreadable line.
    QTest::newRow("CR CR LF line ends")
        << "BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nFN:Anna\r\r\nNOTE:x\r\r\nEND:VCARD\r\r\n"_ba
        << "FN" << u"Anna"_s;
    QTest::newRow("CR line ends") << "BEGIN:VCARD\rVERSION:3.0\rFN:Anna\rEND:VCARD\r"_ba
                                  << "FN" << u"Anna"_s;
    QTest::newRow("byte-order mark")
        << "\xEF\xBB\xBF"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:J\xC3\xBCrgen\r\nEND:VCARD\r\n"_ba
        << "FN" << u"Jürgen"_s;
    // The second soft break falls between C3 and BC, the two octets of the ü in München, so lines
    // must be joined before the charset is applied. The encoded =0D=0A stays CR LF in the value.
    QTest::newRow("2.1 QP UTF-8 soft break")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gr=C3=BC="
           "\r\n"
           "=C3=9Fe=0D=0Aaus M=C3=\r\n=BCnchen\r\nEND:VCARD\r\n"_ba
        << "NOTE" << u"Grüße\r\naus München"_s;
    QTest::newRow("2.1 QP ISO-8859-1")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=FCrgen "
           "M=FC=DFig\r\nEND:VCARD\r\n"_ba
        << "FN" << u"Jürgen Müßig"_s;
    // The octets 80, 84 and 93 are printable signs in Windows-1252 but control codes in
    // ISO-8859-1, so the two charsets cannot be treated as one.
    QTest::newRow("2.1 8-bit Windows-1252")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;CHARSET=Windows-1252:5 \x80 \x84Zitat\x93\r\nEND:"
           "VCARD\r\n"_ba
        << "NOTE" << u"5 € „Zitat“"_s;
    // Only the file's first U+FEFF is a byte-order mark.
    QTest::newRow("value starting with U+FEFF")
        << "\xEF\xBB\xBF"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xEF\xBB\xBF\xEF\xBB\xBF"
           "Anna\r\nEND:VCARD\r\n"_ba
        << "FN" << u"\uFEFF\uFEFFAnna"_s;
    QTest::newRow("2.1 QP value starting with U+FEFF")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=EF=BB=BFAnna"
           "\r\nEND:VCARD\r\n"_ba
        << "FN" << u"\uFEFFAnna"_s;
    // A damaged file can name a code point no text may hold.
    QTest::newRow("UTF-32 with a surrogate code point")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-32BE:"_ba +
               QByteArray("\0\0\0A\0\0\xD8\0\0\0\0B", 12) + "\r\nEND:VCARD\r\n"_ba
        << "FN" << u"A\uFFFDB"_s;
    // F6 followed by "l" is not valid UTF-8 and no charset is named, yet ö must come out, so the
    // reader needs a single-byte fallback. values() compares the NOTE here, not the FN.
    QTest::newRow("2.1 bare QP param and 8-bit without charset")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;QUOTED-PRINTABLE:Ren=E9\r\nNOTE:K\xF6ln\r\nEND:VCARD\r\n"_ba
        << "NOTE" << u"Köln"_s;
    // The line after a soft break is taken whole, its leading blank being part of the text.
    // Handled as a fold, the blank would be lost and the words would run together.
    QTest::newRow("QP line that begins with a blank")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:ab=\r\n cd\r\nEND:VCARD\r\n"_ba
        << "NOTE" << u"ab cd"_s;
    QTest::newRow("4.0")
        << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Zo\xC3\xAB\\, Ltd.\r\nEND:VCARD\r\n"_ba
        << "FN" << u"Zoë, Ltd."_s;
    // A property ahead of any BEGIN still opens a card, and in the next row the end of the file
    // closes one just as END would.
    QTest::newRow("no BEGIN") << "VERSION:3.0\r\nFN:Ohne Anfang\r\nEND:VCARD\r\n"_ba
                              << "FN" << u"Ohne Anfang"_s;
    QTest::newRow("no END") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ohne Ende\r\n"_ba
                            << "FN" << u"Ohne Ende"_s;
    QTest::newRow("lower-case names, VERSION last")
        << "begin:vcard\r\nfn:Klein\r\nversion:2.1\r\nend:vcard\r\n"_ba
        << "FN" << u"Klein"_s;
    QTest::newRow("grouped") << "BEGIN:VCARD\r\nVERSION:3.0\r\nitem1.TEL:030 1\r\nEND:VCARD\r\n"_ba
                             << "TEL" << u"030 1"_s;
}

// Each row must give exactly one card and no unreadable line. QVERIFY leaves the slot on failure,
// so the pointer from find is checked before it is dereferenced.
void TestVCardReader::values()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, property);
    QFETCH(QString, expected);

    const VCardReader::Result result = VCardReader::read(file);
    QCOMPARE(result.cards.size(), 1);
    const VCardProperty* found = find(result.cards.constFirst(), property);
    QVERIFY(found);
    QCOMPARE(found->value, expected);
    QVERIFY(result.unreadableLines.isEmpty());
}

void TestVCardReader::structured_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");

    // Splitting has to come before unescaping: the six bare semicolons make seven components and
    // the \; stays inside the third. The other way round there would be eight.
    QTest::newRow("3.0 escaped separators")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nADR:;;Weg 1\\; Hinterhaus;Berlin;;10115;\r\nEND:VCARD\r\n"_ba
        << QStringList{"", "", "Weg 1; Hinterhaus", "Berlin", "", "10115", ""};
    QTest::newRow("3.0 comma and line break")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nADR:;;Weg 1\\nHof\\, links;Ort;;;\r\nEND:VCARD\r\n"_ba
        << QStringList{"", "", "Weg 1\nHof, links", "Ort", "", "", ""};
    // The backslash before "Weg" stays, as it does not stand before a semicolon; the one in \;
    // goes and keeps that semicolon from splitting the street.
    QTest::newRow("2.1 only \\; escapes")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nADR:;;C:\\Weg\\;1;Ort;;;\r\nEND:VCARD\r\n"_ba
        << QStringList{"", "", "C:\\Weg;1", "Ort", "", "", ""};
    QTest::newRow("2.1 QP structured")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Stra="
           "C3=9Fe 1;K=C3=B6ln;;50667;\r\nEND:VCARD\r\n"_ba
        << QStringList{"", "", "Straße 1", "Köln", "", "50667", ""};
}

void TestVCardReader::structured()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);

    const VCardReader::Result result = VCardReader::read(file);
    QCOMPARE(result.cards.size(), 1);
    const VCardProperty* adr = find(result.cards.constFirst(), u"ADR");
    QVERIFY(adr);
    QCOMPARE(adr->components, expected);
}

void TestVCardReader::params_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<int>("preference");

    // 101 is the answer for a line that states no preference. It lies just past the 1 to 100 of a
    // 4.0 PREF, so a stated preference comes first when lower numbers win. A bare PREF and
    // type=pref both count as 1.
    QTest::newRow("2.1 bare") << "TEL;CELL;HOME:1"_ba << QStringList{"CELL", "HOME"} << 101;
    QTest::newRow("2.1 bare PREF")
        << "TEL;WORK;PREF;VOICE:1"_ba << QStringList{"WORK", "VOICE"} << 1;
    QTest::newRow("3.0 list") << "TEL;TYPE=cell,voice:1"_ba << QStringList{"cell", "voice"} << 101;
    QTest::newRow("3.0 quoted list")
        << "TEL;TYPE=\"work,fax\":1"_ba << QStringList{"work", "fax"} << 101;
    QTest::newRow("3.0 repeated TYPE")
        << "TEL;type=HOME;type=pref:1"_ba << QStringList{"HOME"} << 1;
    QTest::newRow("4.0 PREF") << "TEL;TYPE=home;PREF=2:1"_ba << QStringList{"home"} << 2;
    // The value begins at the first colon outside quotes. Cut at the very first colon, it would be
    // b":1 instead of 1.
    QTest::newRow("colon in quoted param") << "TEL;TYPE=\"a:b\":1"_ba << QStringList{"a:b"} << 101;
}

// Each line is wrapped in a 3.0 card, the rows with bare 2.1 parameters included, so the reader
// has to accept both styles whatever the version says. Types are looked up one by one, which
// leaves their order open.
void TestVCardReader::params()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, types);
    QFETCH(int, preference);

    const VCardReader::Result result = VCardReader::read(
        QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n" + line + "\r\nEND:VCARD\r\n"));
    QCOMPARE(result.cards.size(), 1);
    const VCardProperty* tel = find(result.cards.constFirst(), u"TEL");
    QVERIFY(tel);
    QCOMPARE(tel->value, u"1"_s);
    for (const QString& type : types)
        QVERIFY2(tel->hasType(type), qPrintable(type));
    QCOMPARE(tel->preference(), preference);
}

void TestVCardReader::cardsAndReport_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<LineNumbers>("unreadable");

    QTest::newRow("three cards")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:"
           "B\r\nEND:VCARD\r\n\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:C\r\nEND:VCARD\r\n"_ba
        << QStringList{"A", "B", "C"} << 0 << LineNumbers{};
    // Properties are counted, not lines: the folded PHOTO is one and the LOGO, which holds just a
    // link, is the second.
    QTest::newRow("photos counted, not kept")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\r\n "
           "SkZJRg==\r\nLOGO;VALUE=uri:http://x/l.png\r\nEND:VCARD\r\n"_ba
        << QStringList{"A"} << 2 << LineNumbers{};
    // These base64 lines have no leading blank and no colon. They must be taken as part of the
    // PHOTO up to the empty line, or they would be reported as unreadable and FN could be
    // swallowed.
    QTest::newRow("2.1 photo with bare base64 lines")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n/9j/"
           "4AAQSkZJRgABAQ\r\n"
           "AAAQABAAD/2wBD\r\n\r\nFN:A\r\nEND:VCARD\r\n"_ba
        << QStringList{"A"} << 1 << LineNumbers{};
    // Line numbers start at 1 and count every physical line: BEGIN is 1, VERSION 2, the comment 3.
    QTest::newRow("unreadable lines by number")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\n# comment\r\nFN:A\r\nno colon here\r\n:value without "
           "name\r\nEND:VCARD\r\n"_ba
        << QStringList{"A"} << 0 << LineNumbers{3, 5, 6};
    // Cards are listed in the order in which they end, so the inner one comes first, and the outer
    // one keeps its FN across the nested card.
    QTest::newRow("nested card becomes its own")
        << "BEGIN:VCARD\nVERSION:2.1\nFN:Outer\nBEGIN:VCARD\nVERSION:2.1\nFN:Inner\nEND:VCARD\n"
           "END:VCARD\n"_ba
        << QStringList{"Inner", "Outer"} << 0 << LineNumbers{};
    QTest::newRow("empty file") << QByteArray() << QStringList{} << 0 << LineNumbers{};
}

void TestVCardReader::cardsAndReport()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(int, skipped);
    QFETCH(LineNumbers, unreadable);

    const VCardReader::Result result = VCardReader::read(file);
    QStringList read;
    // Names are taken after mapping, so this compares the reader and ContactMapping together, in
    // the order of the cards.
    for (const VCard& card : result.cards)
        read.append(ContactMapping::toContact(card).name);
    QCOMPARE(read, names);
    QCOMPARE(result.skippedBinary, qint64(skipped));
    QCOMPARE(result.unreadableLines, unreadable);
}

void TestVCardReader::hostileInput_data()
{
    QTest::addColumn<QByteArray>("file");

    // The buffer starts uninitialized, which is fine as the loop writes every byte before it is
    // used. The fixed seed makes the garbage the same in each run, so a failure can be repeated.
    QByteArray garbage(200000, Qt::Uninitialized);
    quint32 state = 12345;
    for (char& c : garbage) {
        state = state * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. The first state is 3554416254, which gives the byte D3.
        c = char(state >> 24);
    }
    QTest::newRow("binary garbage") << garbage;
    QTest::newRow("garbage after BEGIN") << QByteArray("BEGIN:VCARD\r\n" + garbage);
    QTest::newRow("truncated in QP")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:abc=\r\n=C3="_ba;
    QTest::newRow("truncated in params") << "BEGIN:VCARD\r\nTEL;TYPE=\"cell"_ba;
    QTest::newRow("huge line") << QByteArray("BEGIN:VCARD\r\nNOTE:" + QByteArray(8 << 20, 'x') +
                                             "\r\n");
    // Over a million folds of one character each: copying the whole value at every fold would take
    // quadratic time.
    QTest::newRow("huge folded value")
        << QByteArray("BEGIN:VCARD\r\nNOTE:" + QByteArray("x\r\n ").repeated(1 << 20) + "\r\n");
    QTest::newRow("endless soft breaks") << QByteArray("BEGIN:VCARD\r\nNOTE;QUOTED-PRINTABLE:" +
                                                       QByteArray("=\r\n").repeated(1 << 20));
    // 262144 cards are opened one inside the other and none is closed, so work per BEGIN must not
    // grow with the depth.
    QTest::newRow("many BEGIN") << QByteArray("BEGIN:VCARD\n").repeated(1 << 18);
    QTest::newRow("open quote forever")
        << QByteArray("BEGIN:VCARD\r\nTEL;TYPE=\"" + QByteArray(1 << 20, ';') + "\r\n");
    // 50000 numbers and 50000 labels share the group item1. Comparing each number with each label
    // would take 2.5 billion steps.
    QTest::newRow("many groups") << QByteArray(
        "BEGIN:VCARD\r\n" + QByteArray("item1.TEL:1\r\nitem1.X-ABLabel:x\r\n").repeated(50000));
}

void TestVCardReader::hostileInput()
{
    QFETCH(QByteArray, file);

    QElapsedTimer timer;
    timer.start();
    // Nothing is compared here: the row passes if reading and mapping come to an end in time.
    // Mapping is included because grouped labels cost their time there.
    const VCardReader::Result result = VCardReader::read(file);
    for (const VCard& card : result.cards)
        ContactMapping::toContact(card);
    // Linear work: even the largest rows take well under a few seconds,
    // also under the sanitizers.
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
}

void TestVCardReader::corpus()
{
    const QDir dir(QStringLiteral(ORDALIS_VCARD_CORPUS));
    const QStringList files = dir.entryList({u"*.vcf"_s}, QDir::Files, QDir::Name);
    // An absent corpus skips the slot instead of failing it; a corpus with some files missing
    // still fails at the count below.
    if (files.isEmpty())
        QSKIP("the vCard corpus is not there");

    QHash<QString, QList<Contact>> read;
    for (const QString& file : files) {
        QElapsedTimer timer;
        timer.start();
        const ImportSummary summary = ContactImport::fromFile(dir.filePath(file));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(file));
        read.insert(file, summary.contacts);
    }
    // Adding or removing a corpus file means changing this number.
    QCOMPARE(files.size(), 54);

    auto names = [&](const char* file) {
        QStringList list;
        for (const Contact& contact : read.value(QString::fromUtf8(file)))
            list.append(contact.name);
        return list;
    };
    // value() falls back to an empty list and then to a default Contact, so a missing file shows
    // up as a failed comparison and not as an invalid access.
    auto first = [&](const char* file) { return read.value(QString::fromUtf8(file)).value(0); };
    QCOMPARE(names("ezvcard--gmail-list.vcf"),
             (QStringList{"Arnold Smith", "Chris Beatle", "Doug White"}));
    QCOMPARE(names("ezvcard--rfc2426-example.vcf"), (QStringList{"Frank Dawson", "Tim Howes"}));
    QCOMPARE(names("eds--7.vcf"), QStringList{"Frank Dawson"});
    QCOMPARE(names("khard--unparsable.vcf").size(), 1);
    QCOMPARE(names("ezvcard--John_Doe_ANDROID.vcf").size(), 6);
    // A UTF-8 character split by a fold.
    QVERIFY(first("kcontacts--vcard9.vcf").name.startsWith(u"βγδεαβγδ1βγδεαβγδ1"_s));
    QVERIFY(!first("kcontacts--vcard9.vcf").name.contains(QChar::ReplacementCharacter));
    QCOMPARE(first("vcard4android--allfields-vcard3.vcf").name, u"Ämi Display"_s);
    // geburtstag is text and not a date: it has to hold words such as these as well as a day and
    // month without a year.
    QCOMPARE(first("khard--text-bday.vcf").geburtstag, u"circa 1800"_s);
    QCOMPARE(first("ezvcard--rfc6350-example.vcf").geburtstag, u"03.02."_s);
    QVERIFY(first("ezvcard--John_Doe_IPHONE.vcf").telefon.startsWith(u"905-555-1234 (mobil)"_s));
    QCOMPARE(first("android--v21_japanese_2.vcf").name, u"安藤 ロイド 1"_s);
}

// The class is declared in a .cpp file, so the moc output must be included after it, or its
// meta-object would be undefined at link time.
QTEST_GUILESS_MAIN(TestVCardReader)
#include "tst_vcardreader.moc"
