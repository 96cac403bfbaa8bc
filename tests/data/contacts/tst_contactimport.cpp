/*
 * Checks that the import of address files turns vCard and CSV data into contacts, and that it
 * reports or refuses what it cannot take. Input reaches ContactImport either through a real file
 * on disk or as bytes in memory. The tests then compare contact names, counts, line numbers and
 * the German wording meant for the user; refusals arrive as a thrown UserError. The boundary rows
 * are padded from ImportInput::ChunkBytes, so that the first chunk ends at a chosen byte and the
 * padding follows when that constant changes.
 */
#include "ContactImport.h"
#include "ImportInput.h"
#include "ImportPlan.h"
#include "UserError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestContactImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the slots by name: summary_data() fills the table, then summary() runs once
    // per row. Renaming one of a pair without the other leaves the test without its rows.
    void summary_data();
    void summary();
    void refused_data();
    void refused();
    void missingFile();
    void limits_data();
    void limits();
    void chunkBoundaries_data();
    void chunkBoundaries();
};

namespace {

constexpr qsizetype MiB = qsizetype(1) << 20;

// `before`, filler and `special`, arranged so that the chunk that the reader
// takes first ends after `split` bytes of `special`; `filler` repeated
// makes up the difference (its size must divide it).
QByteArray acrossChunks(const QByteArray& before, const QByteArray& filler,
                        const QByteArray& special, qsizetype split, const QByteArray& after)
{
    // With an 18-byte `before` and a split of 1, fill is ChunkBytes - 19, so both parts and the
    // first byte of `special` add up to exactly ChunkBytes. A remainder in the division below
    // would shorten the padding and move the end of the chunk further into `special`.
    const qsizetype fill = ImportInput::ChunkBytes - split - before.size();
    return before + filler.repeated(fill / filler.size()) + special + after;
}

QByteArray utf16(const QString& text)
{
    // size() counts UTF-16 units of two bytes each, so a surrogate pair yields four bytes. The
    // bytes keep the order of the host, which on a little-endian machine agrees with the FF FE
    // mark that the caller puts in front.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

void TestContactImport::summary_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<LineNumbers>("unreadable");

    // Three cards give two names: the second has only an empty N and yields no contact, while the
    // third counts although its END is missing. The photo is the one skipped binary value, and
    // "kaputt" is the fourth line of the file.
    QTest::newRow("vCard by content, any name")
        << u"kontakte.txt"_s
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nkaputt\r\nPHOTO;ENCODING=b:AAAA\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B\r\n"_ba
        << QStringList{"A", "B"} << 1 << LineNumbers{4};
    // Without a BEGIN line only the file name speaks for a vCard, here with its extension in
    // capitals.
    QTest::newRow("vCard by name, no BEGIN")
        << u"alt.VCF"_s << "VERSION:2.1\r\nFN:C\r\nEND:VCARD\r\n"_ba << QStringList{"C"} << 0
        << LineNumbers{};
    QTest::newRow("vCard after junk")
        << u"mail.txt"_s << "Hier die Karte:\r\n\r\nBEGIN:VCARD\r\nFN:D\r\nEND:VCARD\r\n"_ba
        << QStringList{"D"} << 0 << LineNumbers{1};
    // The quoted info field runs over a line break, so BEGIN:VCARD stands at the start of a line
    // and yet is only cell text. Taking the file for a vCard because of that line would lose
    // contact A.
    QTest::newRow("CSV quoting a card")
        << u"liste.txt"_s
        << "Name;Telefon;Adresse;Geburtstag;info\r\nA;;;;\"x\r\nBEGIN:VCARD\"\r\n"_ba
        << QStringList{"A"} << 0 << LineNumbers{};
    // The row holding nothing but a separator gives no contact and is not reported either.
    QTest::newRow("CSV by header, any name")
        << u"export.dat"_s << "Vorname;Nachname\r\nAnna;Alt\r\n;\r\nBert;Bunt\r\n"_ba
        << QStringList{"Anna Alt", "Bert Bunt"} << 0 << LineNumbers{};
}

void TestContactImport::summary()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(int, skipped);
    QFETCH(LineNumbers, unreadable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes; the import opens the file anew by its path and has to
    // find all of them.
    file.close();

    const ImportSummary summary = ContactImport::fromFile(file.fileName());
    // The summary carries the bare file name, not the full path that was passed in.
    QCOMPARE(summary.fileName, fileName);
    QStringList read;
    for (const Contact& contact : summary.contacts)
        read.append(contact.name);
    QCOMPARE(read, names);
    QCOMPARE(summary.skippedBinary, qint64(skipped));
    QCOMPARE(summary.unreadableLines, unreadable);
}

void TestContactImport::refused_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("text") << u"datei.txt"_s << "Liebe Grüße\r\nvon Oma"_ba
                          << u"„datei.txt“ ist keine vCard- oder CSV-Datei."_s;
    // The length is given because the data ends in NUL bytes: eight bytes of signature and three
    // zeros make 11. Built from the literal alone, the array would stop at the first zero.
    QTest::newRow("binary") << u"bild.png"_s << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)
                            << u"„bild.png“ ist keine vCard- oder CSV-Datei."_s;
    // This file does pass as CSV, so it gets another message than the two above: its header names
    // no column that the import knows.
    QTest::newRow("CSV of something else")
        << u"preise.csv"_s << "Artikel;Preis\r\nBrot;2\r\n"_ba
        << u"„preise.csv“ ist keine Adressliste, die Ordalis kennt: Die erste Zeile nennt keine "
           "Spalten von Ordalis, Outlook, Google oder Thunderbird."_s;
}

void TestContactImport::refused()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    try {
        ContactImport::fromBytes(bytes, fileName);
        // Reached only if nothing was thrown; without it, a file accepted by mistake would pass
        // the test.
        QFAIL("no error");
    } catch (const UserError& error) {
        QCOMPARE(error.text(), message);
    }
}

void TestContactImport::missingFile()
{
    QTemporaryDir dir;
    try {
        ContactImport::fromFile(dir.filePath(u"fehlt.vcf"_s));
        QFAIL("no error");
    } catch (const UserError& error) {
        // Only the start of the message is fixed here; a failure prints the whole text.
        QVERIFY2(error.text().startsWith(u"„fehlt.vcf“ lässt sich nicht öffnen"_s),
                 qPrintable(error.text()));
    }
}

void TestContactImport::limits_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    // 0 for the limit of a real import.
    QTest::addColumn<int>("maxContacts");
    // What the question says of the file, or the error refusing it.
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("info");

    const QByteArray card = "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n";
    // The limit covers the line with its property name: "NOTE:" takes 5 of the 1048576 characters,
    // which leaves 1048571 for the info cell.
    QTest::newRow("a value over 1 MB is cut, the next line read")
        << u"notiz.vcf"_s
        << "BEGIN:VCARD\r\nFN:Anna\r\nNOTE:" + QByteArray(2 * MiB, 'x') +
               "\r\nTEL:030\r\nEND:VCARD\r\n"
        << 0 << QStringList{u"1 Kontakt gefunden"_s, u"Gekürzt: 1 Wert über 1 MB (Zeile 3)"_s}
        << QString(MiB - 5, u'x');
    // Each ten-byte piece holds 7 letters plus the fold, so 262144 pieces unfold to 1835008
    // letters, well over the limit. The cut is measured on the unfolded value, and the line
    // reported is the one where the value starts.
    QTest::newRow("a folded value over 1 MB too")
        << u"falten.vcf"_s
        << "BEGIN:VCARD\r\nFN:Anna\r\nNOTE:" + QByteArray("xxxxxxx\r\n ").repeated(MiB / 4) +
               "y\r\nEND:VCARD\r\n"
        << 0 << QStringList{u"Gekürzt: 1 Wert über 1 MB (Zeile 3)"_s} << QString(MiB - 5, u'x');
    // A truncated picture would be useless, so it must show up as skipped and not among the values
    // cut.
    QTest::newRow("a photo over 1 MB is skipped, not cut")
        << u"foto.vcf"_s
        << "BEGIN:VCARD\r\nFN:Anna\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(2 * MiB, 'A') +
               "\r\nEND:VCARD\r\n"
        << 0 << QStringList{u"Übersprungen: 1 Foto oder andere Binärdaten"_s} << QString();
    QTest::newRow("unreadable lines: ten by number, the rest counted")
        << u"kaputt.vcf"_s << QByteArray("?\n").repeated(25) + card << 0
        << QStringList{u"Übersprungen: 25 unlesbare Zeilen (Zeile 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 "
                       u"und 15 weitere)"_s}
        << QString();
    QTest::newRow("more cards than the limit")
        << u"viele.vcf"_s << card.repeated(4) << 3
        << QStringList{u"„viele.vcf“ wird nicht importiert: Die Datei enthält mehr als 3 "
                       u"Kontakte, mehr als ein Adressbuch fassen kann."_s}
        << QString();
    // Together with the row above this pins the edge: three contacts pass a limit of 3, a fourth
    // refuses the whole file.
    QTest::newRow("as many cards as the limit")
        << u"genug.vcf"_s << card.repeated(3) << 3 << QStringList{u"3 Kontakte gefunden"_s}
        << QString();
    QTest::newRow("more CSV rows than the limit")
        << u"viele.csv"_s << "Vorname;Nachname\r\n" + QByteArray("A;B\r\n").repeated(4) << 3
        << QStringList{u"„viele.csv“ wird nicht importiert: Die Datei enthält mehr als 3 "
                       u"Kontakte"_s}
        << QString();
    // The quote is never closed, so the field swallows all that follows: 524288 pieces of 3 bytes,
    // about 1.5 MB. A vCard value is cut in such a case, but here later rows would vanish inside
    // the field, so the file is refused.
    QTest::newRow("a CSV field over 1 MB refuses the file")
        << u"liste.csv"_s
        << "Name;Telefon;Adresse;Geburtstag;info\r\nA;1;;;\r\n\r\nB;\"" +
               QByteArray("x\r\n").repeated(MiB / 2)
        << 0
        << QStringList{u"„liste.csv“ wird nicht importiert: Ein Feld ab Zeile 3 ist länger als 1 "
                       u"MB. Wahrscheinlich fehlt dort ein schließendes Anführungszeichen."_s}
        << QString();
    // Exactly 1 MiB still passes, and for CSV the field alone is measured, with no name to
    // subtract.
    QTest::newRow("a CSV field of 1 MB is read")
        << u"lang.csv"_s
        << "Name;Telefon;Adresse;Geburtstag;info\r\nA;;;;" + QByteArray(MiB, 'x') + "\r\n"
        << 0 << QStringList{u"1 Kontakt gefunden"_s} << QString(MiB, u'x');
}

void TestContactImport::limits()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxContacts);
    QFETCH(QStringList, said);
    QFETCH(QString, info);

    ImportLimits limits;
    // Zero leaves the default of ImportLimits in place.
    if (maxContacts > 0)
        limits.contacts = maxContacts;
    QStringList lines;
    ImportSummary summary;
    try {
        summary = ContactImport::fromBytes(bytes, fileName, limits);
        const ImportPlan plan = ImportPlan::fromSummaries({summary}, {});
        // The plan is built from one summary, so its first file is the one under test.
        lines = ImportPlan::describe(plan.files().constFirst());
    } catch (const UserError& error) {
        // An error's text takes the place of the description, so that one loop below can check
        // accepted and refused files alike.
        lines = {error.text()};
    }
    const QString text = lines.join(u'\n');
    for (const QString& line : std::as_const(said))
        QVERIFY2(text.contains(line), qPrintable(text.left(500)));
    if (!info.isEmpty()) {
        QCOMPARE(summary.contacts.size(), 1);
        // Sizes are compared first, as a mismatch between strings of a million characters is hard
        // to read.
        QCOMPARE(summary.contacts[0].info.size(), info.size());
        QCOMPARE(summary.contacts[0].info, info);
    }
}

void TestContactImport::chunkBoundaries_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<LineNumbers>("unreadable");

    // Line 4 is no content line: its number tells how the breaks before it
    // were counted.
    const QByteArray rest = "FN:Anna\r\nkaputt\r\nEND:VCARD\r\n";
    const QByteArray start = "BEGIN:VCARD\r\nNOTE:";
    QTest::newRow("CR | LF") << u"a.vcf"_s << acrossChunks(start, "x", "\r\n", 1, rest)
                             << QStringList{u"Anna"_s} << LineNumbers{4};
    QTest::newRow("CR | CR LF") << u"a.vcf"_s << acrossChunks(start, "x", "\r\r\n", 1, rest)
                                << QStringList{u"Anna"_s} << LineNumbers{4};
    QTest::newRow("CR CR | LF") << u"a.vcf"_s << acrossChunks(start, "x", "\r\r\n", 2, rest)
                                << QStringList{u"Anna"_s} << LineNumbers{4};
    QTest::newRow("CR | CR, then text") << u"a.vcf"_s << acrossChunks(start, "x", "\r\r", 1, rest)
                                        << QStringList{u"Anna"_s} << LineNumbers{5};
    // The break alone cannot tell whether the value goes on; the blank that makes it a fold comes
    // only with the next chunk. The 18 bytes up to "An" and the 2 of the break leave ChunkBytes -
    // 20 letters of filler.
    QTest::newRow("fold: CR LF | space")
        << u"a.vcf"_s
        << acrossChunks("BEGIN:VCARD\r\nFN:An", "x", "\r\n na", 2, "\r\nEND:VCARD\r\n")
        << QStringList{u"An"_s + QString(ImportInput::ChunkBytes - 20, u'x') + u"na"_s}
        << LineNumbers{};
    QTest::newRow("UTF-8 letter split")
        << u"a.vcf"_s
        << acrossChunks("BEGIN:VCARD\r\nNOTE:", "x", "\r\nFN:J\xC3\xBCrgen", 6, "\r\nEND:VCARD\r\n")
        << QStringList{u"Jürgen"_s} << LineNumbers{};
    // Six units up to "A" take 12 bytes, so a split at 14 separates the two halves of the
    // surrogate pair.
    QTest::newRow("UTF-16 pair split")
        << u"a.vcf"_s
        << acrossChunks("\xFF\xFE" + utf16(u"BEGIN:VCARD\r\nNOTE:"_s), utf16(u"x"_s),
                        utf16(u"\r\nFN:A\U0001F600"_s), 14, utf16(u"\r\nEND:VCARD\r\n"_s))
        << QStringList{u"A\U0001F600"_s} << LineNumbers{};
    const QByteArray header = "Name;Telefon;Adresse;Geburtstag;info\r\nA;;;;";
    // CR, LF, M and the first byte of the two-byte letter make 4, so its second byte opens the
    // next chunk.
    QTest::newRow("CSV, UTF-8 letter split")
        << u"a.csv"_s << acrossChunks(header, "x", "\r\nM\xC3\xBCller;030", 4, "\r\n")
        << QStringList{u"A"_s, u"Müller"_s} << LineNumbers{};
    // The first chunk is pure ASCII and fits either encoding. The byte FC, which is no valid
    // UTF-8, comes later and must still lead to Windows-1252.
    QTest::newRow("CSV, Windows-1252 only after the first chunk")
        << u"a.csv"_s << acrossChunks(header, "x", "\r\nM\xFCller;030", 0, "\r\n")
        << QStringList{u"A"_s, u"Müller"_s} << LineNumbers{};
}

void TestContactImport::chunkBoundaries()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(LineNumbers, unreadable);

    const ImportSummary summary = ContactImport::fromBytes(bytes, fileName);
    QStringList read;
    for (const Contact& contact : summary.contacts)
        read.append(contact.name);
    QCOMPARE(read, names);
    QCOMPARE(summary.unreadableLines, unreadable);
}

// No GUI application is needed. As the Q_OBJECT class is defined in a .cpp file, the moc output
// has to be included after it.
QTEST_GUILESS_MAIN(TestContactImport)
#include "tst_contactimport.moc"
