/*
 * Writes cards with VCardWriter in versions 2.1, 3.0 and 4.0 and checks the bytes as well as the
 * way back through VCardReader. One slot looks at each physical line for length, line end and
 * whole characters, one at the escaping of separators, and one at the exact quoted-printable form
 * that 2.1 uses. Reading back ties the two classes together, so a change to the escaping in one of
 * them can fail here until the other follows.
 */
#include "TextDecoding.h"
#include "VCardReader.h"
#include "VCardWriter.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets the type serve as a column in addColumn and QFETCH. It has to stand outside any namespace.
Q_DECLARE_METATYPE(VCardVersion)

namespace {

// Makes a card of one property. The text goes into both value and components, so the two agree
// whichever of them is read.
VCard cardWith(const QString& name, const QString& value)
{
    VCardProperty property;
    property.name = name;
    property.value = value;
    property.components = {value};
    return {property};
}

// Splitting at LF leaves the CR on each line for lines() to check. The LF at the end of the file
// makes one empty last entry, which is dropped; empty lines elsewhere stay.
QList<QByteArray> physicalLines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The octets one line of a quoted-printable value stands for; a soft line
// break at its end is no octet.
QByteArray quotedPrintableDecoded(QByteArray line)
{
    const qsizetype colon = line.indexOf(':');
    // Only the property's first line carries the parameters, so a continuation line is kept from
    // its first octet, even if it contains a colon.
    if (line.contains("QUOTED-PRINTABLE") && colon >= 0)
        line = line.sliced(colon + 1);
    if (line.endsWith('='))
        line.chop(1);
    QByteArray octets;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Two more octets must follow the equals sign. For "=C3" at the end of a line, i + 2 is
        // the index of the "3" and still in range; i then skips both digits.
        if (line[i] == '=' && i + 2 < line.size()) {
            octets += char(QByteArray::fromHex(line.sliced(i + 1, 2)).at(0));
            i += 2;
        } else {
            octets += line[i];
        }
    }
    return octets;
}

QString readBack(const QByteArray& bytes, const QString& name)
{
    const VCardReader::Result result = VCardReader::read(bytes);
    // The bracketed texts stand in for a value, so a failed comparison shows whether the card or
    // the property was missing.
    if (result.cards.size() != 1)
        return u"<%1 cards>"_s.arg(result.cards.size());
    for (const VCardProperty& property : result.cards.constFirst()) {
        if (property.name == name)
            return property.value;
    }
    return u"<missing>"_s;
}

} // namespace

class TestVCardWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void escaping_data();
    void escaping();
    void quotedPrintable_data();
    void quotedPrintable();
};

void TestVCardWriter::lines_data()
{
    QTest::addColumn<VCardVersion>("version");
    QTest::addColumn<QString>("value");

    // The short prefixes shift the characters against the limit. After "NOTE:a" 69 octets are left
    // in a line of 75, which is 34 and a half ü, so a break placed by octets alone would cut one
    // in two.
    const QList<std::pair<const char*, QString>> values = {
        {"short", u"Erika"_s},
        {"ASCII", QString(300, u'x')},
        {"umlauts", u"a"_s + QString(120, u'ü')},
        {"euro signs at every offset", u"ab"_s + QString(100, u'€')},
        {"emoji", u"x"_s + u"😀"_s.repeated(60)},
        {"line breaks and separators", u"a;b,c\\d\r\n"_s.repeated(30)},
    };
    for (const auto& [label, value] : values) {
        QTest::addRow("3.0 %s", label) << VCardVersion::V30 << value;
        QTest::addRow("4.0 %s", label) << VCardVersion::V40 << value;
        QTest::addRow("2.1 %s", label) << VCardVersion::V21 << value;
    }
}

// Every line within 75 octets, ended by CR LF, a whole UTF-8 text of its
// own, and the value read back unchanged.
void TestVCardWriter::lines()
{
    QFETCH(VCardVersion, version);
    QFETCH(QString, value);

    const QByteArray bytes = VCardWriter(version).write({cardWith(u"NOTE"_s, value)});
    for (const QByteArray& line : physicalLines(bytes)) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        // The CR is not counted in the 75 octets.
        QVERIFY2(line.size() - 1 <= 75, line.constData());
        QVERIFY2(!line.chopped(1).contains('\r'), line.constData());
        // A character cut by a fold would decode to U+FFFD on both lines; no test value contains
        // that sign itself.
        const QString decoded = QString::fromUtf8(line);
        QVERIFY2(!decoded.contains(QChar::ReplacementCharacter), line.constData());
        // Each quoted-printable line, too, holds whole characters, and a
        // soft line break follows an encoded octet, as Evolution needs.
        if (version == VCardVersion::V21) {
            // The CR is taken off first so that the equals sign of a soft break is the last octet,
            // where the helper expects it.
            QVERIFY2(TextDecoding::isValidUtf8(quotedPrintableDecoded(line.chopped(1))),
                     line.constData());
            if (line.endsWith("=\r") && line.contains("QUOTED-PRINTABLE"))
                QVERIFY2(QRegularExpression(u"=[0-9A-F]{2}=\r$"_s)
                             .match(QString::fromLatin1(line))
                             .hasMatch(),
                         line.constData());
        }
    }
    QString expected = value;
    // 3.0 and 4.0 have one escape for a line break, so CR LF comes back as LF, while 2.1 keeps
    // =0D=0A. Both sides are brought to LF before comparing.
    expected.replace(u"\r\n"_s, u"\n"_s);
    QString got = readBack(bytes, u"NOTE"_s);
    got.replace(u"\r\n"_s, u"\n"_s);
    QCOMPARE(got, expected);
    // In 2.1 each value but the five-character "Erika" needs the encoding, the 300 plain x
    // included, as they do not fit on one line. A new short value would need another condition.
    QCOMPARE(bytes.contains("QUOTED-PRINTABLE"), version == VCardVersion::V21 && value.size() > 5);
}

void TestVCardWriter::escaping_data()
{
    QTest::addColumn<VCardVersion>("version");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("components");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("3.0 text") << VCardVersion::V30 << u"NOTE"_s
                              << QStringList{u"a\\b;c,d\r\ne\nf"_s}
                              << "NOTE:a\\\\b\\;c\\,d\\ne\\nf"_ba;
    QTest::newRow("4.0 text") << VCardVersion::V40 << u"NOTE"_s << QStringList{u"x;y"_s}
                              << "NOTE:x\\;y"_ba;
    QTest::newRow("3.0 structured") << VCardVersion::V30 << u"ADR"_s
                                    << QStringList{"", "", "Weg 1; Hof", "Ort, Teil", "", "1", ""}
                                    << "ADR:;;Weg 1\\; Hof;Ort\\, Teil;;1;"_ba;
    QTest::newRow("2.1 text keeps backslash")
        << VCardVersion::V21 << u"NOTE"_s << QStringList{u"C:\\x;y,z"_s} << "NOTE:C:\\x;y,z"_ba;
    // In 2.1 just the semicolon inside a component is escaped; the four bare ones separate the
    // five parts.
    QTest::newRow("2.1 structured")
        << VCardVersion::V21 << u"N"_s << QStringList{"A;B", "C", "", "", ""} << "N:A\\;B;C;;;"_ba;
}

void TestVCardWriter::escaping()
{
    QFETCH(VCardVersion, version);
    QFETCH(QString, name);
    QFETCH(QStringList, components);
    QFETCH(QByteArray, line);

    VCardProperty property;
    property.name = name;
    property.value = components.join(u';');
    property.components = components;
    const QByteArray bytes = VCardWriter(version).write({{property}});
    // With CR LF on both sides the match covers a whole unfolded line, not a part of a longer one.
    QVERIFY2(bytes.contains(QByteArray("\r\n" + line + "\r\n")), bytes.constData());

    const VCardReader::Result result = VCardReader::read(bytes);
    QCOMPARE(result.cards.size(), 1);
    QStringList expected = components;
    for (QString& component : expected)
        component.replace(u"\r\n"_s, u"\n"_s);
    // A single component is compared as value, because a text like the 2.1 "C:\x;y,z" may hold
    // bare semicolons that separate nothing.
    if (components.size() > 1)
        QCOMPARE(result.cards.constFirst().constLast().components, expected);
    else
        QCOMPARE(result.cards.constFirst().constLast().value, expected.constFirst());
}

void TestVCardWriter::quotedPrintable_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("ASCII stays plain") << u"Erika Mustermann"_s << "FN:Erika Mustermann\r\n"_ba;
    QTest::newRow("umlaut") << u"Jürgen"_s
                            << "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen\r\n"_ba;
    QTest::newRow("line break and equals sign")
        << u"a=b\r\nc"_s << "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:a=3Db=0D=0Ac\r\n"_ba;
    QTest::newRow("trailing blank")
        << u"x "_s << "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:x=20\r\n"_ba;
    // The first line full, so the value's END:VCARD starts the second; the
    // character before the soft line break encoded.
    const QByteArray filler(23, 'x');
    // The first line is exactly full: 43 octets up to the colon, 6 for ü, 22 x, 3 for =78 and 1
    // for the soft break make 75. Writing the E as =45 keeps the next line from reading as
    // END:VCARD.
    QTest::newRow("continuation that would read as the card's end")
        << u"ü"_s + QString::fromLatin1(filler) + u"END:VCARD"_s
        << "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=BC"_ba + filler.chopped(1) +
               "=78=\r\n=45ND:VCARD\r\nEND:VCARD\r\n"_ba;
}

void TestVCardWriter::quotedPrintable()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, written);

    const QByteArray bytes = VCardWriter(VCardVersion::V21).write({cardWith(u"FN"_s, value)});
    QVERIFY2(bytes.startsWith("BEGIN:VCARD\r\nVERSION:2.1\r\n"), bytes.constData());
    QVERIFY2(bytes.contains(QByteArray("\r\n" + written)), bytes.constData());
    // Compared without evening out line breaks, as 2.1 must return CR LF untouched.
    QCOMPARE(readBack(bytes, u"FN"_s), value);
    // The same value in 3.0: never quoted-printable.
    const QByteArray v30 = VCardWriter().write({cardWith(u"FN"_s, value)});
    // A writer made without an argument writes 3.0.
    QVERIFY(v30.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    QVERIFY(!v30.contains("QUOTED-PRINTABLE"));
}

QTEST_GUILESS_MAIN(TestVCardWriter)
#include "tst_vcardwriter.moc"
