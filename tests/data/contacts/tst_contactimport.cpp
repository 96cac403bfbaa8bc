#include "ContactImport.h"
#include "UserError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestContactImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void summary_data();
    void summary();
    void refused_data();
    void refused();
    void missingFile();
};

void TestContactImport::summary_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<LineNumbers>("unreadable");

    QTest::newRow("vCard by content, any name")
        << u"kontakte.txt"_s
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nkaputt\r\nPHOTO;ENCODING=b:AAAA\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B\r\n"_ba
        << QStringList{"A", "B"} << 1 << LineNumbers{4};
    QTest::newRow("vCard by name, no BEGIN")
        << u"alt.VCF"_s << "VERSION:2.1\r\nFN:C\r\nEND:VCARD\r\n"_ba << QStringList{"C"} << 0
        << LineNumbers{};
    QTest::newRow("vCard after junk")
        << u"mail.txt"_s << "Hier die Karte:\r\n\r\nBEGIN:VCARD\r\nFN:D\r\nEND:VCARD\r\n"_ba
        << QStringList{"D"} << 0 << LineNumbers{1};
    QTest::newRow("CSV quoting a card")
        << u"liste.txt"_s
        << "Name;Telefon;Adresse;Geburtstag;info\r\nA;;;;\"x\r\nBEGIN:VCARD\"\r\n"_ba
        << QStringList{"A"} << 0 << LineNumbers{};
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
    file.close();

    const ImportSummary summary = ContactImport::fromFile(file.fileName());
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
    QTest::newRow("binary") << u"bild.png"_s << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)
                            << u"„bild.png“ ist keine vCard- oder CSV-Datei."_s;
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
        QVERIFY2(error.text().startsWith(u"„fehlt.vcf“ lässt sich nicht öffnen"_s),
                 qPrintable(error.text()));
    }
}

QTEST_GUILESS_MAIN(TestContactImport)
#include "tst_contactimport.moc"
