#include "ContactMapping.h"
#include "CsvWriter.h"
#include "VCardWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(VCardVersion)
Q_DECLARE_METATYPE(CsvWriter::Encoding)

namespace {

// Debian's interpreter: python3-vobject is installed for it, not for any
// other python3 on the path.
QString python()
{
    return QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
}

// What read_back.py found in `file`, or a failed QVERIFY / QSKIP.
#define READ_BACK(result, ...)                                                                     \
    QJsonDocument result;                                                                          \
    do {                                                                                           \
        QProcess process;                                                                          \
        process.start(python(),                                                                    \
                      QStringList{QStringLiteral(ORDALIS_CONTACTS_TEST_DIR "/read_back.py")} +     \
                          QStringList{__VA_ARGS__});                                               \
        if (!process.waitForStarted())                                                             \
            QSKIP("no python3");                                                                   \
        QVERIFY(process.waitForFinished(60000));                                                   \
        if (process.exitCode() == 77)                                                              \
            QSKIP(process.readAllStandardError().constData());                                     \
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());             \
        result = QJsonDocument::fromJson(process.readAllStandardOutput());                         \
        QVERIFY(result.isArray());                                                                 \
    } while (false)

QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

const QList<Contact> Contacts = {
    {u"Jürgen Müßig"_s, u"0170 1234567 (mobil); 030 123 (privat); 040 9 (Oma)"_s,
     u"Königsallee 1, 40212 Düsseldorf"_s, u"24.12.1980"_s,
     u"E-Mail: j@m.de\r\nFirma: Müßig & Söhne\r\nNotiz mit \\ und ; und |\r\nZeile 2"_s},
    {u"Mustermann, Erika"_s, u"089 5"_s, u"Rue 1, 75001 Paris, Frankreich"_s, u"29.02."_s, {}},
};

} // namespace

class TestIndependentReaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vCard_data();
    void vCard();
    void csv_data();
    void csv();
};

void TestIndependentReaders::vCard_data()
{
    QTest::addColumn<VCardVersion>("version");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("noYear");

    QTest::newRow("2.1") << VCardVersion::V21 << u"2.1"_s << u"1604-02-29"_s;
    QTest::newRow("3.0") << VCardVersion::V30 << u"3.0"_s << u"1604-02-29"_s;
    QTest::newRow("4.0") << VCardVersion::V40 << u"4.0"_s << u"--0229"_s;
}

// vobject reads 2.1 values as 3.0 text and cuts them at the first comma,
// which 2.1 leaves unescaped; the contacts above have no commas where that
// would show.
void TestIndependentReaders::vCard()
{
    QFETCH(VCardVersion, version);
    QFETCH(QString, versionText);
    QFETCH(QString, noYear);

    QList<VCard> cards;
    for (const Contact& contact : Contacts)
        cards.append(ContactMapping::toCard(contact, version));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"export.vcf"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(VCardWriter(version).write(cards));
    file.close();

    READ_BACK(document, u"vcard"_s, path);
    const QJsonArray read = document.array();
    QCOMPARE(read.size(), 2);
    const QJsonObject first = read[0].toObject();
    QCOMPARE(first[u"version"].toString(), versionText);
    QCOMPARE(strings(first[u"fn"]), QStringList{u"Jürgen Müßig"_s});
    QCOMPARE(first[u"family"].toString(), u"Müßig"_s);
    QCOMPARE(first[u"given"].toString(), u"Jürgen"_s);
    const QJsonArray tels = first[u"tel"].toArray();
    QCOMPARE(tels.size(), 3);
    QCOMPARE(tels[0].toObject()[u"number"].toString(), u"0170 1234567"_s);
    QVERIFY(strings(tels[0].toObject()[u"types"]).contains(u"CELL"_s));
    QCOMPARE(tels[1].toObject()[u"number"].toString(), u"030 123"_s);
    QVERIFY(strings(tels[1].toObject()[u"types"]).contains(u"HOME"_s));
    QCOMPARE(tels[2].toObject()[u"label"].toString(), u"Oma"_s);
    QCOMPARE(strings(first[u"email"]), QStringList{u"j@m.de"_s});
    QCOMPARE(strings(first[u"org"]), QStringList{u"Müßig & Söhne"_s});
    const QJsonObject adr = first[u"adr"].toArray()[0].toObject();
    QCOMPARE(adr[u"street"].toString(), u"Königsallee 1"_s);
    QCOMPARE(adr[u"city"].toString(), u"Düsseldorf"_s);
    QCOMPARE(adr[u"code"].toString(), u"40212"_s);
    QCOMPARE(strings(first[u"bday"]), QStringList{u"1980-12-24"_s});
    QString note = strings(first[u"note"]).value(0);
    note.replace(u"\r\n"_s, u"\n"_s);
    QCOMPARE(note, u"Notiz mit \\ und ; und |\nZeile 2"_s);

    const QJsonObject second = read[1].toObject();
    QCOMPARE(second[u"family"].toString(), u"Mustermann"_s);
    QCOMPARE(second[u"given"].toString(), u"Erika"_s);
    QCOMPARE(strings(second[u"bday"]), QStringList{noYear});
    QCOMPARE(second[u"adr"].toArray()[0].toObject()[u"country"].toString(), u"Frankreich"_s);
}

void TestIndependentReaders::csv_data()
{
    QTest::addColumn<CsvWriter::Encoding>("encoding");
    QTest::addColumn<QString>("pythonEncoding");

    QTest::newRow("Windows-1252") << CsvWriter::Encoding::Windows1252 << u"cp1252"_s;
    QTest::newRow("UTF-8 with BOM") << CsvWriter::Encoding::Utf8WithBom << u"utf-8-sig"_s;
}

void TestIndependentReaders::csv()
{
    QFETCH(CsvWriter::Encoding, encoding);
    QFETCH(QString, pythonEncoding);

    QList<Contact> contacts = Contacts;
    contacts.append({u"\"Zitat\"; Semikolon"_s, {}, {}, {}, u"a\r\n\r\nb"_s});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"export.csv"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(CsvWriter(encoding).write(contacts));
    file.close();

    READ_BACK(document, u"csv"_s, path, pythonEncoding);
    const QJsonArray rows = document.array();
    QCOMPARE(rows.size(), contacts.size() + 1);
    QCOMPARE(strings(rows[0]), CsvWriter::header());
    for (qsizetype i = 0; i < contacts.size(); ++i)
        QCOMPARE(strings(rows[i + 1]), CsvWriter::fields(contacts[i]));
    QCOMPARE(strings(rows[1]).at(6), u"Müßig"_s);
    QCOMPARE(strings(rows[1]).at(8), u"40212"_s);
    QCOMPARE(strings(rows[1]).at(11), u"j@m.de"_s);
}

QTEST_GUILESS_MAIN(TestIndependentReaders)
#include "tst_independentreaders.moc"
