/*
 * Builds contact lists and files of its own, then checks what ContactExport makes of them. One
 * test examines the bytes in memory, once per data row; the other two call writeFile and inspect
 * the directory as well as the target. The tests share no state, so they can run in any order.
 */
#include "ContactExport.h"
#include "UserError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Whole exports: a large book, written in parts side by side, comes out in
// the book's order; the file is replaced only by a complete new one.
class TestContactExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void largeBookKeepsItsOrder_data();
    void largeBookKeepsItsOrder();
    void fileReplacedWhole();
    void failedWriteLeavesNothing();
};

void TestContactExport::largeBookKeepsItsOrder_data()
{
    QTest::addColumn<int>("entries");
    QTest::newRow("one part") << 100;
    QTest::newRow("several parts") << 20'011;
}

void TestContactExport::largeBookKeepsItsOrder()
{
    QFETCH(int, entries);
    QList<Contact> contacts;
    for (int i = 0; i < entries; ++i)
        contacts.append(
            {u"Name "_s + QString::number(i), u"030 "_s + QString::number(i), {}, {}, {}});
    const QByteArray bytes = ContactExport::bytes(contacts, ContactExport::Format::VCard30);
    // The loop below would miss a surplus or repeated card; this count does not.
    QCOMPARE(bytes.count("BEGIN:VCARD\r\n"), entries);
    qsizetype at = 0;
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = "\r\nFN:Name " + QByteArray::number(i) + "\r\n";
        // Searching from the end of the last match makes a name out of order come back as -1,
        // below `at`. The line ends keep "Name 1" from matching "Name 10".
        const qsizetype found = bytes.indexOf(name, at);
        QVERIFY2(found >= at, name.constData());
        at = found + name.size();
    }
    QVERIFY(bytes.endsWith("END:VCARD\r\n"));
}

void TestContactExport::fileReplacedWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"k.vcf"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Far longer than the 24 new bytes, so old content left behind them would show.
    old.write(QByteArray(100'000, 'x'));
    old.close();
    ContactExport::writeFile(path, "BEGIN:VCARD\r\nEND:VCARD\r\n");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("BEGIN:VCARD\r\nEND:VCARD\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"k.vcf"_s});
}

void TestContactExport::failedWriteLeavesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"fehlt/k.vcf"_s);
    QVERIFY_THROWS_EXCEPTION(UserError, ContactExport::writeFile(path, "x"));
    QVERIFY(!QFile::exists(path));
    // Directories are listed too, so creating "fehlt" would also fail the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
}

QTEST_GUILESS_MAIN(TestContactExport)
#include "tst_contactexport.moc"
