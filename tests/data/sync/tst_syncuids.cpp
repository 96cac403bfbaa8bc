#include "ContactExport.h"
#include "ContactUid.h"
#include "NameSort.h"
#include "SyncFixture.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

// Which UID a contact has outside this program: an export and the sync
// give an entry the same one, the one its card carries where the sync
// knows it, and never one that another entry of the book carries.
class TestSyncUids : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportBeforeAndAfterTheFirstSyncAgree();
    void exportsCarryTheCardsUids();
    void aNewEntryNeverTakesAKnownUid();
};

namespace {

// Row number -> UID, as an export of the whole book and one of every
// row selected give them.
struct Exported
{
    QStringList whole;
    QStringList selected;
};

Contact entry(const QString& name, const QString& telefon = {})
{
    return Contact{name, telefon, {}, {}, {}};
}

QStringList uidsIn(const QByteArray& vcards)
{
    QStringList uids;
    const QRegularExpression uid(u"^UID:(.*)$"_s, QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : uid.globalMatch(QString::fromUtf8(vcards)))
        uids.append(match.captured(1).trimmed());
    return uids;
}

// As the window's export finds them after its load (with the status
// read, if there is one) and `edit`.
Exported exported(const QString& file, const std::function<void(AddressGrid&)>& edit = {})
{
    AddressGrid grid;
    const LoadResult loaded = AddressFile::LoadStringGridFromFile(grid, file);
    const std::unique_ptr<SyncTracking> tracking = SyncTracking::afterLoad(grid, file, loaded);
    if (edit)
        edit(grid);
    Exported out;
    out.whole =
        uidsIn(ContactExport::bytes(GridContacts::all(grid), ContactExport::Format::VCard30));
    std::vector<int> rows;
    for (int row = 1; row < grid.RowCount(); ++row)
        rows.push_back(row);
    for (const Contact& contact : GridContacts::rows(grid, rows))
        out.selected.append(contact.uid);
    return out;
}

// The UID of each row's card on the server (the card that reads as the
// row), in row order.
QStringList cardUids(const SyncFixture& fixture)
{
    QStringList uids;
    for (const Contact& row : fixture.rows()) {
        for (const QString& href : fixture.book.hrefs()) {
            if (CardPatch::read(fixture.book.card(href)) == row)
                uids.append(CardPatch::uidOf(fixture.book.card(href)));
        }
    }
    return uids;
}

} // namespace

// A row's card carries the UID an export gave the row before the first
// sync, and an export after it gives the same again.
void TestSyncUids::exportBeforeAndAfterTheFirstSyncAgree()
{
    SyncFixture fixture;
    fixture.writeRows({entry(u"Anna Alt"_s, u"030 1"_s), entry(u"Bert Berg"_s, u"030 2"_s),
                       entry(u"anna  alt"_s, u"030 3"_s), entry(QString(), u"040"_s)});
    const Exported before = exported(fixture.file());
    QCOMPARE(before.whole.size(), 4);
    QCOMPARE(before.selected, before.whole);
    QVERIFY(fixture.sync().ok);
    QCOMPARE(cardUids(fixture), before.whole);
    const Exported after = exported(fixture.file());
    QCOMPARE(after.whole, before.whole);
    QCOMPARE(after.selected, before.whole);
}

// Cards from a phone bring their own UIDs; the rows keep them through a
// sort, for the whole book and for a selection alike.
void TestSyncUids::exportsCarryTheCardsUids()
{
    SyncFixture fixture;
    fixture.book.put(u"z.vcf"_s, CardPatch::fresh(entry(u"Zora Zank"_s, u"030 9"_s), u"phone-z"_s));
    fixture.book.put(u"a.vcf"_s, CardPatch::fresh(entry(u"Anton Alt"_s, u"030 8"_s), u"phone-a"_s));
    QVERIFY(fixture.sync().ok);
    const Exported sortedRows = exported(fixture.file(), [](AddressGrid& grid) {
        grid.setRowCount(grid.RowCount() + 1);
        grid.setCells(1, grid.RowCount() - 1, u"Berta Berg"_s);
        NameSort::SortStringGridByName(grid, QLocale(QLocale::German, QLocale::Germany));
    });
    const QString berta = ContactUid::derived(entry(u"Berta Berg"_s), 0);
    QCOMPARE(sortedRows.whole, (QStringList{u"phone-a"_s, berta, u"phone-z"_s}));
    QCOMPARE(sortedRows.selected, sortedRows.whole);
}

// An entry the file gained elsewhere before one of the same name that the
// sync knows: an export without the sync would give it that one's UID (it
// is now the first of its name); it gets the next, and so does its card.
void TestSyncUids::aNewEntryNeverTakesAKnownUid()
{
    SyncFixture fixture;
    fixture.writeRows({entry(u"Anna Alt"_s, u"030 1"_s)});
    QVERIFY(fixture.sync().ok);
    const QString known = cardUids(fixture).value(0);
    QCOMPARE(known, ContactUid::derived(entry(u"Anna Alt"_s), 0));

    fixture.writeRows({entry(u"Anna Alt"_s, u"040 2"_s), entry(u"Anna Alt"_s, u"030 1"_s)});
    const Exported before = exported(fixture.file());
    QCOMPARE(before.whole, (QStringList{ContactUid::derived(entry(u"Anna Alt"_s), 1), known}));
    QCOMPARE(before.selected, before.whole);
    QVERIFY(fixture.sync().ok);
    QCOMPARE(exported(fixture.file()).whole, before.whole);
    QCOMPARE(cardUids(fixture), before.whole);
}

QTEST_GUILESS_MAIN(TestSyncUids)
#include "tst_syncuids.moc"
