#include "DavSyncFixture.h"
#include "DeletionGuard.h"
#include "NameSort.h"
#include "SyncEngine.h"
#include "SyncOutcome.h"
#include "SyncQuestions.h"
#include "TableCopy.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SyncQuestions::Version)

namespace {

const QStringList Book{
    "Anna Alt|030 1|Weg 1, 10115 Berlin|01.02.1980|Notiz A",
    "Bert Berg|030 2",
    "Carla Christ|030 3|Platz 3||Info C",
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Answers as told, and keeps what it was asked.
class Answers final : public SyncQuestions
{
public:
    Version version = Version::Both;
    bool goOn = false;
    QList<Conflict> conflicts;
    QList<DeletionGuard::Deletions> guards;

    Version conflict(const Conflict& conflict) override
    {
        conflicts.append(conflict);
        return version;
    }
    bool deleteAnyway(const DeletionGuard::Deletions& deletions) override
    {
        guards.append(deletions);
        return goOn;
    }
};

} // namespace

// What a sync asks whoever runs it, against a real Radicale: each answer
// to a conflict, the guard, and a sync decided on a copy of the table
// while the table itself goes on changing.
class TestSyncQuestions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void conflictAnswers_data();
    void conflictAnswers();
    void guardAsked_data();
    void guardAsked();
    void deletedHereChangedOnServerComesBack();
    void editsDuringTheSyncKept();

private:
    DavSyncFixture& fixture() { return *m_fixture; }
    void startSynced(const QStringList& rows);
    // One sync of the file with these answers; the error's text, if any.
    QString sync(Answers& answers, SyncSummary* summary = nullptr);

    RadicaleServer m_server;
    std::unique_ptr<DavProxy> m_proxy;
    std::unique_ptr<PhoneClient> m_phone;
    std::unique_ptr<DavSyncFixture> m_fixture;
    int m_books = 0;
};

void TestSyncQuestions::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    m_proxy = std::make_unique<DavProxy>(m_server.port());
    QVERIFY(m_proxy->isRunning());
    m_phone = std::make_unique<PhoneClient>(m_server.url(), m_server.user(), m_server.password());
}

void TestSyncQuestions::init()
{
    m_fixture = std::make_unique<DavSyncFixture>(
        m_server, *m_proxy, *m_phone, u"/%1/fragen%2/"_s.arg(m_server.user()).arg(++m_books));
}

void TestSyncQuestions::cleanup()
{
    m_fixture.reset();
}

void TestSyncQuestions::startSynced(const QStringList& rows)
{
    fixture().writeRows(rows);
    const DavSyncFixture::Outcome first = fixture().sync();
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(fixture().cards(), sorted(rows));
}

QString TestSyncQuestions::sync(Answers& answers, SyncSummary* summary)
{
    try {
        const std::unique_ptr<RemoteBook> remote =
            CardDavAccount::open(fixture().account(), m_server.password());
        const SyncSummary done = FileSync::run(fixture().file(), *remote, answers);
        if (summary)
            *summary = done;
    } catch (const UserError& error) {
        return error.text();
    }
    return {};
}

void TestSyncQuestions::conflictAnswers_data()
{
    QTest::addColumn<SyncQuestions::Version>("answer");
    QTest::addColumn<QStringList>("after");

    const QString mine = u"Bert Berg|030 mein|Hof 2"_s;
    const QString theirs = u"Bert Berg|030 Server|Hof 2"_s;
    QTest::newRow("mine") << SyncQuestions::Version::Mine << QStringList{Book[0], mine, Book[2]};
    QTest::newRow("the server's") << SyncQuestions::Version::Server
                                  << QStringList{Book[0], theirs, Book[2]};
    // The server's card as it stands, as an entry of its own.
    const QString copy = u"Bert Berg|030 Server|||"_s + SyncEngine::conflictNote();
    QTest::newRow("both") << SyncQuestions::Version::Both
                          << QStringList{Book[0], mine, copy, Book[2]};
}

void TestSyncQuestions::conflictAnswers()
{
    QFETCH(SyncQuestions::Version, answer);
    QFETCH(QStringList, after);

    startSynced(Book);
    // The number changed on both sides; the address only here, merged
    // whatever the answer.
    fixture().changeHere({u"Bert Berg.2=030 mein"_s, u"Bert Berg.3=Hof 2"_s});
    fixture().changeOnServer({u"Bert Berg.2=030 Server"_s});
    Answers answers;
    answers.version = answer;
    SyncSummary summary;
    QCOMPARE(sync(answers, &summary), QString());

    QCOMPARE(answers.conflicts.size(), 1);
    const SyncQuestions::Conflict& asked = answers.conflicts.first();
    QCOMPARE(asked.here.telefon, u"030 mein"_s);
    QCOMPARE(asked.server.telefon, u"030 Server"_s);
    QCOMPARE(asked.cells, (CardPatch::Cells{false, true, false, false, false}));
    QCOMPARE(fixture().rows(), sorted(after));
    QCOMPARE(fixture().cards(), sorted(after));
    QCOMPARE(summary.conflicts, answer == SyncQuestions::Version::Both ? 1 : 0);
    QCOMPARE(summary.settled, answer == SyncQuestions::Version::Both ? 0 : 1);

    // Settled for good: the next sync neither asks nor writes.
    Answers next;
    m_proxy->clear();
    QCOMPARE(sync(next), QString());
    QCOMPARE(next.conflicts.size(), 0);
    QCOMPARE(fixture().writes(), 0);
}

void TestSyncQuestions::guardAsked_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<int>("cardsAfter");
    QTest::newRow("go on") << true << 1;
    QTest::newRow("stop") << false << 12;
}

void TestSyncQuestions::guardAsked()
{
    QFETCH(bool, goOn);
    QFETCH(int, cardsAfter);

    QStringList rows;
    for (int i = 0; i < 12; ++i)
        rows.append(u"Person %1|0%1"_s.arg(i + 10));
    startSynced(rows);
    QStringList gone;
    for (int i = 1; i < 12; ++i)
        gone.append(u"-Person %1"_s.arg(i + 10));
    fixture().changeHere(gone);
    const QByteArray fileBefore = fixture().fileBytes();
    const QByteArray statusBefore = fixture().statusBytes();

    Answers answers;
    answers.goOn = goOn;
    m_proxy->clear();
    const QString error = sync(answers);
    QCOMPARE(answers.guards.size(), 1);
    QCOMPARE(answers.guards.first().onServer, 11);
    QCOMPARE(answers.guards.first().here, 0);
    QCOMPARE(fixture().cards().size(), cardsAfter);
    if (goOn) {
        QCOMPARE(error, QString());
        return;
    }
    // Stopped before any write, with the command line's words.
    QVERIFY2(error.contains(u"Ordalis --sync --force"_s), qPrintable(error));
    QCOMPARE(fixture().writes(), 0);
    QCOMPARE(fixture().fileBytes(), fileBefore);
    QCOMPARE(fixture().statusBytes(), statusBefore);
}

void TestSyncQuestions::deletedHereChangedOnServerComesBack()
{
    startSynced(Book);
    fixture().changeHere({u"-Bert Berg"_s});
    fixture().changeOnServer({u"Bert Berg.2=030 neu"_s});
    Answers answers;
    SyncSummary summary;
    QCOMPARE(sync(answers, &summary), QString());
    QCOMPARE(summary.cameBack, 1);
    QCOMPARE(summary.server.deleted, 0);
    const QStringList back{Book[0], u"Bert Berg|030 neu"_s, Book[2]};
    QCOMPARE(fixture().rows(), sorted(back));
    QCOMPARE(fixture().cards(), sorted(back));
}

// The window's way: the sync is decided on a copy while the user goes on
// with the table, and applied to the table as it is by then.
void TestSyncQuestions::editsDuringTheSyncKept()
{
    startSynced(Book + QStringList{u"Dora Dach|040 4"_s});
    fixture().changeOnServer({u"Anna Alt.2=030 Server"_s, u"Bert Berg.3=Hof vom Telefon"_s,
                              u"-Carla Christ"_s, u"-Dora Dach"_s, u"+Emil Eck|050 5"_s});

    AddressGrid grid;
    const LoadResult loaded = AddressFile::LoadStringGridFromFile(grid, fixture().file());
    const std::unique_ptr<SyncTracking> tracking =
        SyncTracking::afterLoad(grid, fixture().file(), loaded);
    QVERIFY(tracking);
    GridContacts::append(grid, {DavSyncFixture::contact(u"Franz Feld|060 6"_s)});
    SyncOutcome::tagNewRows(grid, tracking->records().size());
    const std::unique_ptr<AddressGrid> copy = TableCopy::of(grid);
    Answers answers;
    const std::unique_ptr<RemoteBook> remote =
        CardDavAccount::open(fixture().account(), m_server.password());
    const SyncOutcome outcome =
        SyncEngine::decide(*copy, tracking->records(), tracking->token(), *remote, answers);

    // Meanwhile: the server's cell typed over, another cell of a row it
    // changes typed, the row it removes edited, the table sorted (the new
    // rows first), a row added.
    grid.setCells(2, DavSyncFixture::rowNamed(grid, u"Anna Alt"_s), u"030 getippt"_s);
    grid.setCells(5, DavSyncFixture::rowNamed(grid, u"Bert Berg"_s), u"Notiz getippt"_s);
    grid.setCells(5, DavSyncFixture::rowNamed(grid, u"Carla Christ"_s), u"Noch da"_s);
    grid.setCells(1, DavSyncFixture::rowNamed(grid, u"Franz Feld"_s), u"Aaron Feld"_s);
    NameSort::SortStringGridByName(grid);
    GridContacts::append(grid, {DavSyncFixture::contact(u"Gina Gans|070 7"_s)});

    const SyncOutcome::Applied applied = outcome.applyTo(grid, *copy, *tracking);
    QCOMPARE(applied.keptEdits, 3);
    QStringList table;
    for (const Contact& entry : GridContacts::all(grid))
        table.append(DavSyncFixture::cells(entry));
    QCOMPARE(sorted(table), (QStringList{
                                u"Aaron Feld|060 6"_s,
                                u"Anna Alt|030 getippt|Weg 1, 10115 Berlin|01.02.1980|Notiz A"_s,
                                u"Bert Berg|030 2|Hof vom Telefon||Notiz getippt"_s,
                                u"Carla Christ|030 3|Platz 3||Noch da"_s,
                                u"Emil Eck|050 5"_s,
                                u"Gina Gans|070 7"_s,
                            }));
    AddressFile::SaveStringGridToFile(
        grid, fixture().file(), &loaded.version,
        [&](const AddressFile::Written& written) { tracking->saving(grid, written.digest); });
    tracking->saved();

    // The next sync sees the user's edits as edits: the number typed over
    // the server's is a conflict, asked; the edited row goes back; the
    // renamed and the added row arrive once each.
    Answers next;
    next.version = SyncQuestions::Version::Mine;
    QCOMPARE(sync(next), QString());
    QCOMPARE(next.conflicts.size(), 1);
    QCOMPARE(next.conflicts.first().server.telefon, u"030 Server"_s);
    QCOMPARE(fixture().cards(), sorted(table));
    QCOMPARE(fixture().rows(), sorted(table));
}

QTEST_MAIN(TestSyncQuestions)
#include "tst_syncquestions.moc"
