/*
 * Runs complete syncs between an address file on disk and an address book held in memory, then
 * compares rows, cards and counts. The usual path is startSynced for a common starting point,
 * changeHere and changeOnServer to let the two sides drift apart, then another sync and a look at
 * both. Some tests also add up the book's creates, updates and removes around a further sync,
 * which shows that nothing was sent even where the contents alone would look right.
 */
#include "NameSort.h"
#include "SyncEngine.h"
#include "SyncFixture.h"

#include <QLocale>

using namespace Qt::StringLiterals;

// Two-way sync of the address file with a server in memory: what changes
// on each side reaches the other, cell by cell, and nothing is lost or
// doubled.
class TestSyncEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstSyncUpAndDown();
    void changesOnBothSides_data();
    void changesOnBothSides();
    void firstSyncPairsTheSamePeople();
    void sameEntryTwiceOneDeleted();
    void sortAndSaveSendNothing();
    void whatTheServerKeeps();
    void lookAlikeIsNotSentBack();
    void rejectedTokenDeletesNothing();
    void fileEditedElsewhere_data();
    void fileEditedElsewhere();
    void withoutAccountNothingHappens();
};

namespace {

// Builds an entry from name, phone, address, birthday and info, split at semicolons. Missing cells
// at the end become empty, so "Bert Berg;030 2" still gives five; a sixth would be dropped. No
// cell can hold a semicolon this way, so an entry with two numbers has to be written as a Contact
// directly.
Contact contact(const QString& cells)
{
    QStringList parts = cells.split(u';');
    while (parts.size() < 5)
        parts.append(QString());
    // A backslash followed by an n in a test's text stands for a line break, which the compared
    // contacts hold as CR LF.
    for (QString& part : parts)
        part.replace(u"\\n"_s, u"\r\n"_s);
    return Contact{parts[0], parts[1], parts[2], parts[3], parts[4]};
}

QList<Contact> contacts(const QStringList& list)
{
    QList<Contact> result;
    for (const QString& cells : list)
        result.append(contact(cells));
    return result;
}

// The entries are in name order, and comparisons that sort only their left side rely on that.
const QStringList Book{
    "Anna Alt;030 1;Weg 1;01.02.1980;Notiz A",
    "Bert Berg;030 2",
    "Carla Christ;030 3;Platz 3;;Info C",
};

// "Name.N=text" sets cell N (1 name … 5 info), "-Name" removes the entry,
// "+cells" adds one.
void changeHere(SyncFixture& fixture, const QStringList& changes)
{
    if (changes.isEmpty())
        return;
    fixture.inWindow([&](AddressGrid& grid) {
        // The changes apply in order to one grid, so a later one must use the name an earlier one
        // set: "Anna Alt.1=Anna Neu" is followed by "Anna Neu.2=030 9".
        for (const QString& change : changes) {
            if (change.startsWith(u'-')) {
                SyncFixture::emptyRow(grid, change.sliced(1));
            } else if (change.startsWith(u'+')) {
                GridContacts::append(grid, {contact(change.sliced(1))});
            } else {
                // In "Anna Alt.2=030 11" the first dot is at 8, the cell number at 9 and the text
                // starts at 11, past the equals sign. Further dots belong to the text, as in a
                // birthday, but a name with a dot in it would be cut short.
                const qsizetype dot = change.indexOf(u'.');
                SyncFixture::setCell(grid, change.first(dot), change.sliced(dot + 1, 1).toInt(),
                                     change.sliced(dot + 3));
            }
        }
    });
}

void changeOnServer(SyncFixture& fixture, const QStringList& changes)
{
    for (const QString& change : changes) {
        if (change.startsWith(u'-')) {
            fixture.book.drop(fixture.hrefOf(change.sliced(1)));
        } else if (change.startsWith(u'+')) {
            const Contact added = contact(change.sliced(1));
            fixture.book.put(u"phone-"_s + QString::number(fixture.book.size()) + u".vcf"_s,
                             CardPatch::fresh(added, u"phone-"_s + added.name));
        } else {
            const qsizetype dot = change.indexOf(u'.');
            // editOnServer counts cells from 0 and setCell from 1, so "Bert Berg.3=Hof 2" becomes
            // cell 2, the address.
            fixture.editOnServer(change.first(dot), change.sliced(dot + 1, 1).toInt() - 1,
                                 change.sliced(dot + 3));
        }
    }
}

// Writes the rows and uploads them in a first sync, the state later changes are measured against.
// No row may have a counterpart on the server yet, or server.added would fall short of the number
// of rows. A failed check returns only from this helper: the test is marked as failed, but its
// caller runs on.
void startSynced(SyncFixture& fixture, const QStringList& rows)
{
    fixture.writeRows(contacts(rows));
    const SyncFixture::Outcome first = fixture.sync();
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(first.summary.server.added, int(rows.size()));
}

} // namespace

void TestSyncEngine::firstSyncUpAndDown()
{
    // Up into an empty address book.
    SyncFixture up;
    startSynced(up, Book);
    QCOMPARE_SIDES(up);
    // Compared unsorted, because an upload must leave the rows in the order they were written.
    QCOMPARE(up.rows(), contacts(Book));

    // Down into an empty file (none yet), from a book a phone filled.
    SyncFixture down;
    for (const QString& cells : Book) {
        const Contact entry = contact(cells);
        down.book.put(entry.name + u".vcf"_s, CardPatch::fresh(entry, entry.name));
    }
    QVERIFY(!QFile::exists(down.file()));
    const SyncFixture::Outcome outcome = down.sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.here.added, 3);
    QCOMPARE(outcome.summary.server.added, 0);
    QCOMPARE(SyncFixture::sorted(down.rows()), SyncFixture::sorted(contacts(Book)));
    // Nothing to do the second time, and nothing sent.
    const int writes = down.book.creates + down.book.updates + down.book.removes;
    const SyncFixture::Outcome again = down.sync();
    QVERIFY(again.ok);
    QVERIFY(!again.summary.changedAnything());
    QCOMPARE(down.book.creates + down.book.updates + down.book.removes, writes);
}

void TestSyncEngine::changesOnBothSides_data()
{
    QTest::addColumn<QStringList>("here");
    QTest::addColumn<QStringList>("server");
    // Both sides afterwards, in any order.
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<int>("conflicts");

    const QString anna = Book[0];
    const QString bert = Book[1];
    const QString carla = Book[2];
    QTest::newRow("edited here") << QStringList{"Anna Alt.2=030 11"} << QStringList{}
                                 << QStringList{"Anna Alt;030 11;Weg 1;01.02.1980;Notiz A", bert,
                                                carla}
                                 << 0;
    // With name and number both changed, neither leads back to the old card. The row's tie to its
    // card has to outlive the edit for this to count as the same entry.
    QTest::newRow("name and number edited here: the same entry")
        << QStringList{"Anna Alt.1=Anna Neu", "Anna Neu.2=030 9"} << QStringList{}
        << QStringList{"Anna Neu;030 9;Weg 1;01.02.1980;Notiz A", bert, carla} << 0;
    QTest::newRow("edited on the server") << QStringList{} << QStringList{"Bert Berg.3=Hof 2"}
                                          << QStringList{anna, "Bert Berg;030 2;Hof 2", carla} << 0;
    // Merged cell by cell: Anna takes 030 11 from here and Weg 9 from the server, Carla her
    // birthday from the server and Info C2 from here. No single cell changed on both sides, hence
    // no conflict.
    QTest::newRow("both sides, other cells")
        << QStringList{"Anna Alt.2=030 11", "Carla Christ.5=Info C2"}
        << QStringList{"Anna Alt.3=Weg 9", "Carla Christ.4=03.03.1990"}
        << QStringList{"Anna Alt;030 11;Weg 9;01.02.1980;Notiz A", bert,
                       "Carla Christ;030 3;Platz 3;03.03.1990;Info C2"}
        << 0;
    QTest::newRow("both sides, the same cell alike")
        << QStringList{"Anna Alt.2=030 11"} << QStringList{"Anna Alt.2=030 11"}
        << QStringList{"Anna Alt;030 11;Weg 1;01.02.1980;Notiz A", bert, carla} << 0;
    // Only cell 2 clashes. The first entry keeps 030 11 and Weg 2 from here and takes the birthday
    // that only the server changed. The second is the server's entry as it stood, with 030 99 and
    // the old Weg 1, plus the conflict note as a new line in info. The note passes through
    // contact(), so it must not contain a semicolon.
    QTest::newRow("both sides, the same cell otherwise: both kept")
        << QStringList{"Anna Alt.2=030 11", "Anna Alt.3=Weg 2"}
        << QStringList{"Anna Alt.2=030 99", "Anna Alt.4=02.02.1980"}
        << QStringList{"Anna Alt;030 11;Weg 2;02.02.1980;Notiz A",
                       "Anna Alt;030 99;Weg 1;02.02.1980;Notiz A\\n" + SyncEngine::conflictNote(),
                       bert, carla}
        << 1;
    QTest::newRow("deleted here") << QStringList{"-Bert Berg"} << QStringList{}
                                  << QStringList{anna, carla} << 0;
    QTest::newRow("deleted on the server")
        << QStringList{} << QStringList{"-Bert Berg"} << QStringList{anna, carla} << 0;
    QTest::newRow("deleted on both")
        << QStringList{"-Bert Berg"} << QStringList{"-Bert Berg"} << QStringList{anna, carla} << 0;
    // A change outweighs a deletion, so the entry returns here with the server's new number. The
    // next row is the mirror image, where the server gets the entry back.
    QTest::newRow("deleted here, changed on the server: comes back")
        << QStringList{"-Bert Berg"} << QStringList{"Bert Berg.2=030 22"}
        << QStringList{anna, "Bert Berg;030 22", carla} << 0;
    QTest::newRow("changed here, deleted on the server: goes back")
        << QStringList{"Bert Berg.2=030 22"} << QStringList{"-Bert Berg"}
        << QStringList{anna, "Bert Berg;030 22", carla} << 0;
    QTest::newRow("new on each side")
        << QStringList{"+Dora Dorn;030 4"} << QStringList{"+Emil Ems;;;05.05.1955"}
        << QStringList{anna, bert, carla, "Dora Dorn;030 4", "Emil Ems;;;05.05.1955"} << 0;
}

void TestSyncEngine::changesOnBothSides()
{
    QFETCH(QStringList, here);
    QFETCH(QStringList, server);
    QFETCH(QStringList, result);
    QFETCH(int, conflicts);

    SyncFixture fixture;
    startSynced(fixture, Book);
    changeHere(fixture, here);
    changeOnServer(fixture, server);
    const SyncFixture::Outcome outcome = fixture.sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.conflicts, conflicts);
    // File and book are each compared with the expected result and not just with each other, since
    // two sides could also agree on a wrong merge.
    QCOMPARE(SyncFixture::sorted(fixture.rows()), SyncFixture::sorted(contacts(result)));
    QCOMPARE(SyncFixture::sorted(fixture.serverContacts()), SyncFixture::sorted(contacts(result)));

    // Settled: the next sync finds nothing to do and sends nothing.
    const int writes = fixture.book.creates + fixture.book.updates + fixture.book.removes;
    const SyncFixture::Outcome again = fixture.sync();
    QVERIFY2(again.ok, qPrintable(again.error));
    QVERIFY(!again.summary.changedAnything());
    QCOMPARE(fixture.book.creates + fixture.book.updates + fixture.book.removes, writes);
}

void TestSyncEngine::firstSyncPairsTheSamePeople()
{
    SyncFixture fixture;
    // The user imported the phone's export long ago; both sides changed
    // since.
    fixture.writeRows(contacts({"Anna Alt;030 1 (privat);Weg 1;;Notiz hier", "Bert Berg;030 2"}));
    // The card must match Anna's row although its name differs in case and its number reads +49 30
    // 1 instead of 030 1. It also brings a mobile number, a birthday and an e-mail address the row
    // lacks, and a different address and note.
    fixture.book.put(u"a.vcf"_s,
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nFN:anna alt\r\n"
                     "TEL;TYPE=HOME:+49 30 1\r\nTEL;TYPE=CELL:0171 5\r\nADR:;;Weg 7;;;;\r\n"
                     "BDAY:1980-02-01\r\nEMAIL:anna@example.org\r\nNOTE:Notiz dort\r\n"
                     "END:VCARD\r\n");
    fixture.book.put(u"c.vcf"_s, CardPatch::fresh(contact("Carla Christ;030 3"), u"c"_s));
    const SyncFixture::Outcome outcome = fixture.sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.paired, 1);
    QVERIFY2(outcome.summary.text(u"Kontakte"_s)
                 .contains(u"1 Eintrag mit einem Kontakt des "
                           u"Servers zusammengeführt"_s),
             qPrintable(outcome.summary.text(u"Kontakte"_s)));
    // The row's texts stay; what it lacked comes from the card, and what
    // the card said otherwise is kept in info.
    const Contact anna{u"Anna Alt"_s, u"030 1 (privat); 0171 5 (mobil)"_s, u"Weg 1"_s,
                       u"01.02.1980"_s,
                       u"E-Mail: anna@example.org\r\nNotiz hier\r\nName laut Server: anna alt\r\n"
                       u"Adresse laut Server: Weg 7\r\nNotiz laut Server: Notiz dort"_s};
    QCOMPARE(
        SyncFixture::sorted(fixture.rows()),
        SyncFixture::sorted({anna, contact("Bert Berg;030 2"), contact("Carla Christ;030 3")}));
    QCOMPARE_SIDES(fixture);
    QCOMPARE(fixture.book.size(), 3);
    // The UID is still the card's own: pairing has to write into the existing card, not replace it
    // with a fresh one.
    QCOMPARE(CardPatch::uidOf(fixture.book.card(fixture.hrefOf(u"Anna Alt"_s))), u"a"_s);
}

void TestSyncEngine::sameEntryTwiceOneDeleted()
{
    SyncFixture fixture;
    startSynced(fixture, {Book[0], Book[0], Book[1]});
    QCOMPARE(fixture.book.size(), 3);
    // Empties one of two rows that are alike in every cell. Matching by content alone could find
    // the entry still present and delete nothing, or delete both cards; exactly one may go.
    changeHere(fixture, {"-Anna Alt"});
    QCOMPARE(fixture.rows().size(), 2);
    const SyncFixture::Outcome outcome = fixture.sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(fixture.book.removes, 1);
    QCOMPARE(outcome.summary.server.deleted, 1);
    // Only the left side is sorted, so the expected list must already be in the order sorted()
    // gives.
    QCOMPARE(SyncFixture::sorted(fixture.serverContacts()), contacts({Book[0], Book[1]}));
    QCOMPARE_SIDES(fixture);
}

void TestSyncEngine::sortAndSaveSendNothing()
{
    SyncFixture fixture;
    startSynced(fixture, {Book[2], Book[1], Book[0]});
    const QByteArray before = fixture.fileBytes();
    fixture.inWindow([](AddressGrid& grid) {
        NameSort::SortStringGridByName(grid, QLocale(QLocale::German, QLocale::Germany));
    });
    // Makes sure the window's save changed the file; otherwise a sync that sends nothing would
    // prove nothing.
    QVERIFY(fixture.fileBytes() != before);
    const int writes = fixture.book.creates + fixture.book.updates + fixture.book.removes;
    const SyncFixture::Outcome outcome = fixture.sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QVERIFY(!outcome.summary.changedAnything());
    QCOMPARE(fixture.book.creates + fixture.book.updates + fixture.book.removes, writes);
    // Compared unsorted, as the sync must also keep the order the sort produced.
    QCOMPARE(fixture.rows(), contacts({Book[0], Book[1], Book[2]}));
}

void TestSyncEngine::whatTheServerKeeps()
{
    SyncFixture fixture;
    // The value is folded over two lines, the second beginning with a space as vCard requires. The
    // check below looks for these exact bytes, so even folding it at another width would fail.
    const QByteArray photo = "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgG\r\n"
                             " BgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcp\r\n";
    const QString href = fixture.book.put(
        u"ute.vcf"_s,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ute\r\nFN:Ute Ulm\r\nN:Ulm;Ute;;;\r\n" + photo +
            "TEL;TYPE=CELL:0171 1\r\nEMAIL;TYPE=HOME:ute@example.org\r\n"
            "EMAIL;TYPE=WORK:ute@firma.example\r\nEMAIL:u.u@example.net\r\n"
            "ORG:Firma GmbH\r\nCATEGORIES:Familie\r\nX-CUSTOM:eigen\r\nEND:VCARD\r\n");
    QVERIFY(fixture.sync().ok);
    // A CELL number reads "0171 1 (mobil)" in the cell. Keeping that text and appending "; 030 5"
    // adds a second number and leaves the first as it was.
    changeHere(fixture, {"Ute Ulm.2=0171 1 (mobil); 030 5", "Ute Ulm.3=Weg 5"});
    const SyncFixture::Outcome outcome = fixture.sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.server.changed, 1);
    // Fetched under the address the card had from the start, so the edit has to update it in
    // place.
    const QByteArray sent = fixture.book.card(href);
    for (const QByteArray& kept :
         {photo, QByteArray("EMAIL;TYPE=HOME:ute@example.org\r\n"),
          QByteArray("EMAIL;TYPE=WORK:ute@firma.example\r\n"),
          QByteArray("EMAIL:u.u@example.net\r\n"), QByteArray("ORG:Firma GmbH\r\n"),
          QByteArray("CATEGORIES:Familie\r\n"), QByteArray("X-CUSTOM:eigen\r\n"),
          QByteArray("UID:ute\r\n")})
        QVERIFY2(sent.contains(kept), sent.constData());
    // Reading the card must give the cell's text again, or the two sides would differ without an
    // edit.
    QCOMPARE(CardPatch::read(sent).telefon, u"0171 1 (mobil); 030 5"_s);
    QCOMPARE_SIDES(fixture);
}

void TestSyncEngine::lookAlikeIsNotSentBack()
{
    SyncFixture fixture;
    // Windows-1252 has no Ł, ł, ę or ź but does have ó, ü and ß, so "Łódź" becomes "Lódz" in the
    // file while "Grüße" stays whole.
    const QString href = fixture.book.put(
        u"l.vcf"_s, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:l\r\nFN:Łukasz Wałęsa\r\n"
                    "N:Wałęsa;Łukasz;;;\r\nTEL:030 7\r\nNOTE:Grüße aus Łódź\r\nEND:VCARD\r\n");
    QVERIFY(fixture.sync().ok);
    // The file holds what Windows-1252 can: look-alikes.
    QCOMPARE(fixture.rows(), contacts({"Lukasz Walesa;030 7;;;Grüße aus Lódz"}));
    // File and card now differ although nobody edited either. Taking that difference for an edit
    // would overwrite the server's letters with the plainer ones.
    const int writes = fixture.book.updates;
    const SyncFixture::Outcome again = fixture.sync();
    QVERIFY(again.ok);
    QCOMPARE(fixture.book.updates, writes);

    // An edit of another cell leaves the name and the note as they are.
    changeHere(fixture, {"Lukasz Walesa.2=030 8"});
    QVERIFY(fixture.sync().ok);
    const QByteArray card = fixture.book.card(href);
    QVERIFY2(card.contains("FN:Łukasz Wałęsa\r\n"), card.constData());
    QVERIFY(card.contains("NOTE:Grüße aus Łódź\r\n"));
    // The edited cell must still get through, so a sync that merely skipped such entries would
    // fail here.
    QVERIFY(card.contains("TEL:030 8\r\n"));
}

void TestSyncEngine::rejectedTokenDeletesNothing()
{
    SyncFixture fixture;
    startSynced(fixture, Book);
    changeOnServer(fixture, {"Bert Berg.2=030 22", "+Emil Ems;030 5"});
    changeHere(fixture, {"Carla Christ.5=Info C2"});
    // Both sides have changed by now, so the rejected token meets a sync with real work: Bert's
    // number and Emil come down, Carla's info goes up.
    fixture.book.forgetTokens();
    const SyncFixture::Outcome outcome = fixture.sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.here.deleted + outcome.summary.server.deleted, 0);
    const QStringList result{Book[0], "Bert Berg;030 22", "Carla Christ;030 3;Platz 3;;Info C2",
                             "Emil Ems;030 5"};
    QCOMPARE(SyncFixture::sorted(fixture.rows()), contacts(result));
    QCOMPARE_SIDES(fixture);
    QCOMPARE(fixture.book.size(), 4);
}

void TestSyncEngine::fileEditedElsewhere_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<int>("notFound");

    const QString anna = Book[0];
    const QString bert = Book[1];
    const QString carla = Book[2];
    QTest::newRow("rows in another order")
        << QStringList{carla, anna, bert} << QStringList{anna, bert, carla} << 0;
    // Anna moves from first to second place with a new number, so neither her position nor the
    // full row matches any more; the unchanged name has to lead to her card.
    QTest::newRow("a row edited and moved, found by its name")
        << QStringList{bert, "Anna Alt;030 11;Weg 1;01.02.1980;Notiz A", carla}
        << QStringList{"Anna Alt;030 11;Weg 1;01.02.1980;Notiz A", bert, carla} << 0;
    QTest::newRow("a row added") << QStringList{anna, bert, carla, "Dora Dorn;030 4"}
                                 << QStringList{anna, bert, carla, "Dora Dorn;030 4"} << 0;
    // Emptying the row in a window deletes Bert's card, as "deleted here" checks. A row merely
    // absent from a file written elsewhere does not say that much, so it returns and is counted in
    // notFound.
    QTest::newRow("a row gone: not deleted on a guess, put back")
        << QStringList{anna, carla} << QStringList{anna, bert, carla} << 1;
    // Berta counts as new although her number is Bert's, and Bert comes back, so three rows end as
    // four entries.
    QTest::newRow("a row renamed: a new entry, the old one put back")
        << QStringList{anna, "Berta Berg;030 2", carla}
        << QStringList{anna, bert, "Berta Berg;030 2", carla} << 1;
}

void TestSyncEngine::fileEditedElsewhere()
{
    QFETCH(QStringList, file);
    QFETCH(QStringList, result);
    QFETCH(int, notFound);

    SyncFixture fixture;
    startSynced(fixture, Book);
    fixture.writeRows(contacts(file));
    const SyncFixture::Outcome outcome = fixture.sync();
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.summary.notFound, notFound);
    QCOMPARE(outcome.summary.server.deleted, 0);
    QCOMPARE(SyncFixture::sorted(fixture.rows()), SyncFixture::sorted(contacts(result)));
    QCOMPARE_SIDES(fixture);
    if (notFound > 0)
        QVERIFY(outcome.summary.text(u"Kontakte"_s).contains(u"auf dem Server nicht gelöscht"_s));
}

void TestSyncEngine::withoutAccountNothingHappens()
{
    SyncFixture fixture;
    // The status file carries the sync setup, so once it is gone sync() must refuse and leave the
    // server's book empty.
    SyncStatusFile::remove(fixture.file());
    fixture.writeRows(contacts(Book));
    const QByteArray before = fixture.fileBytes();
    const SyncFixture::Outcome outcome = fixture.sync();
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.error.contains(u"kein Abgleich eingerichtet"_s), qPrintable(outcome.error));
    // A save of the window adds nothing either.
    changeHere(fixture, {"Anna Alt.2=030 11"});
    QVERIFY(!QFile::exists(SyncStatusFile::pathFor(fixture.file())));
    QCOMPARE(fixture.book.size(), 0);
    // The window did save, so the missing status file is not due to a save that never ran.
    QVERIFY(fixture.fileBytes() != before);
    // Hidden files are listed too, so a leftover of that kind would show. entryList sorts by name,
    // which puts the file before its .bak.
    QCOMPARE(QDir(QFileInfo(fixture.file()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"Ordalis.tamru"_s, u"Ordalis.tamru.bak"_s}));
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestSyncEngine)
#include "tst_syncengine.moc"
