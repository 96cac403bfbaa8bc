#include "DavSyncFixture.h"
#include "FileVersion.h"
#include "HintEdit.h"
#include "RecoveryRecord.h"
#include "RuntimeFolder.h"
#include "RuntimeLock.h"
#include "SelectedRows.h"
#include "SyncEngine.h"
#include "SyncWindow.h"
#include "WindowFixture.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace {

const QStringList Book{
    "Anna Alt|030 1|Weg 1, 10115 Berlin|01.02.1980|Notiz A",
    "Bert Berg|030 2",
    "Carla Christ|030 3|Platz 3||Info C",
};

const QDateTime At(QDate(2027, 1, 3), QTime(14, 32));

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Every modal dialog that comes up while it lives, by object name.
class ModalWatch final : public QObject
{
public:
    ModalWatch()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && m_seen.isEmpty())
                m_seen.append(modal->objectName());
        });
        m_poll.start(5);
    }
    const QStringList& seen() const { return m_seen; }

private:
    QTimer m_poll;
    QStringList m_seen;
};

// The password source of a window: what it hands out, and how often it
// was asked after the server refused one.
struct Passwords
{
    QString first;
    QString again;
    int askedAgain = 0;

    SyncWindow::PasswordSource source()
    {
        return [this](const SyncAccount&, bool wrong) -> std::optional<QString> {
            if (!wrong)
                return first;
            ++askedAgain;
            return again.isEmpty() ? std::nullopt : std::optional<QString>(again);
        };
    }
};

} // namespace

// The sync while the window is open, against a real Radicale: at the
// start, on F5 and by the timer, with the questions it asks (unsaved
// changes, conflicts, the guard, a refused password) and what the status
// line says; the window's place in the table kept across it.
class TestSyncWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void syncAtStart();
    void f5_data();
    void f5();
    void timer_data();
    void timer();
    void conflict_data();
    void conflict();
    void editDuringTheSyncKept();
    void typedWhileTheSaveWrites_data();
    void typedWhileTheSaveWrites();
    void closedWhileTheSaveWrites_data();
    void closedWhileTheSaveWrites();
    void failedSaveLeavesFileAndStatus();
    void guard_data();
    void guard();
    void deletedHereChangedOnServerComesBack();
    void failedServerSaysWhy();
    void wrongPasswordAskedOnce_data();
    void wrongPasswordAskedOnce();
    void rowAndSearchKept();
    void accountKeyWhereverTheFocusIs_data();
    void accountKeyWhereverTheFocusIs();
    void anotherCopySyncing();
    void withoutAccountNothingChanges();
    void accountSetUpWhileOpen_data();
    void accountSetUpWhileOpen();
    void accountRemovedDuringTheSync();
    void changedBeforeTheCopy_data();
    void changedBeforeTheCopy();
    void folderOfCardsWithoutPassword();

private:
    DavSyncFixture& fixture() { return *m_fixture; }
    // Sets the account up as the command line's set-up does (discovery
    // with the password), and syncs the rows up once.
    void setUp(const QStringList& rows);
    // Opens the windows on the fixture's file and waits for the first
    // sync to end.
    void open(bool waitForSync = true);
    // Presses F5 and waits until that sync ended.
    bool pressF5();
    int rowNamed(const QString& name) const
    {
        return DavSyncFixture::rowNamed(m_windows->grid(), name);
    }
    QStringList table() const;

    RadicaleServer m_server;
    std::unique_ptr<DavProxy> m_proxy;
    std::unique_ptr<PhoneClient> m_phone;
    std::unique_ptr<DavSyncFixture> m_fixture;
    Passwords m_passwords;
    std::unique_ptr<Windows> m_windows;
    std::unique_ptr<QSignalSpy> m_ended;
    int m_books = 0;
};

void TestSyncWindow::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    m_proxy = std::make_unique<DavProxy>(m_server.port());
    QVERIFY(m_proxy->isRunning());
    m_phone = std::make_unique<PhoneClient>(m_server.url(), m_server.user(), m_server.password());
}

void TestSyncWindow::init()
{
    m_fixture = std::make_unique<DavSyncFixture>(
        m_server, *m_proxy, *m_phone, u"/%1/fenster%2/"_s.arg(m_server.user()).arg(++m_books));
    m_passwords = Passwords{m_server.password(), {}, 0};
}

void TestSyncWindow::cleanup()
{
    m_ended.reset();
    m_windows.reset();
    m_fixture.reset();
}

void TestSyncWindow::setUp(const QStringList& rows)
{
    const SyncAccount account = CardDavAccount::setUp(
        {m_proxy->url(fixture().book()).toString(), m_server.user(), {}, {}}, m_server.password());
    QCOMPARE(account.bookUrl, fixture().account().bookUrl);
    SyncStatusFile::write(fixture().file(), SyncStatus{account, {}});
    if (rows.isEmpty())
        return;
    fixture().writeRows(rows);
    const DavSyncFixture::Outcome first = fixture().sync();
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(fixture().cards(), sorted(rows));
}

void TestSyncWindow::open(bool waitForSync)
{
    m_windows = std::make_unique<Windows>(fixture().file(), m_passwords.source());
    m_windows->sync().setClock([] { return At; });
    m_ended = std::make_unique<QSignalSpy>(&m_windows->sync(), &SyncWindow::syncEnded);
    QVERIFY(m_windows->show());
    if (waitForSync)
        QTRY_COMPARE_WITH_TIMEOUT(m_ended->size(), 1, 20000);
}

bool TestSyncWindow::pressF5()
{
    const qsizetype before = m_ended->size();
    // The key reaches the window the user works in.
    m_windows->main().activateWindow();
    if (!QTest::qWaitForWindowActive(&m_windows->main()))
        return false;
    QTest::keyClick(&m_windows->main(), Qt::Key_F5);
    return QTest::qWaitFor([&] { return m_ended->size() > before; }, 20000);
}

QStringList TestSyncWindow::table() const
{
    QStringList rows;
    for (const Contact& entry : GridContacts::all(m_windows->grid())) {
        if (!(entry == Contact()))
            rows.append(DavSyncFixture::cells(entry));
    }
    rows.sort();
    return rows;
}

void TestSyncWindow::syncAtStart()
{
    setUp(Book);
    fixture().changeOnServer({u"+Dora Dach|040 4"_s, u"Bert Berg.2=030 22"_s});
    fixture().changeHere({u"Carla Christ.3=Platz 33"_s});

    ModalWatch modals;
    open();
    const QStringList both{
        u"Anna Alt|030 1|Weg 1, 10115 Berlin|01.02.1980|Notiz A"_s,
        u"Bert Berg|030 22"_s,
        u"Carla Christ|030 3|Platz 33||Info C"_s,
        u"Dora Dach|040 4"_s,
    };
    QCOMPARE(table(), both);
    QCOMPARE(fixture().cards(), both);
    // Saved as "Ja" saves: the file holds it, and the status knows it.
    QCOMPARE(fixture().rows(), both);
    QCOMPARE(m_windows->main().statusText(),
             u"Abgeglichen 14:32: 1 neu, 1 geändert; auf dem Server 1 geändert"_s);
    QCOMPARE(modals.seen(), QStringList());
    QVERIFY(!m_windows->sync().unsaved());
    // A sync after it has nothing to do, and leaves the file alone.
    m_proxy->clear();
    const FileVersion saved = FileVersion::onDisk(fixture().file(), FileVersion());
    QVERIFY(pressF5());
    QCOMPARE(m_windows->main().statusText(), u"Abgeglichen 14:32: nichts Neues"_s);
    QCOMPARE(fixture().writes(), 0);
    QVERIFY(FileVersion::onDisk(fixture().file(), FileVersion()).sameAs(saved));
    // That sync took the server's new token (its own writes before);
    // one more has nothing to tell the status either, and leaves it alone.
    const QString statusFile = SyncStatusFile::pathFor(fixture().file());
    const FileVersion status = FileVersion::onDisk(statusFile, FileVersion());
    QVERIFY(pressF5());
    QCOMPARE(m_windows->main().statusText(), u"Abgeglichen 14:32: nichts Neues"_s);
    QVERIFY(FileVersion::onDisk(statusFile, FileVersion()).sameAs(status));

    // "Ja" at closing saves over the file the sync wrote, as its own.
    m_windows->grid().setCells(2, rowNamed(u"Dora Dach"_s), u"040 44"_s);
    ModalAnswer save(u"SaveQuestion"_s, u"&Ja"_s);
    ModalAnswer changed(u"ChangedQuestion"_s, u"&Zurück"_s);
    QVERIFY(m_windows->main().close());
    QVERIFY(save.seen());
    QVERIFY(!changed.seen());
    QVERIFY(fixture().rows().contains(u"Dora Dach|040 44"_s));
    // And the next sync sends that change, nothing else.
    m_windows.reset();
    const DavSyncFixture::Outcome next = fixture().sync();
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(next.summary.server.changed, 1);
    QCOMPARE(fixture().writes(), 1);
}

void TestSyncWindow::f5_data()
{
    QTest::addColumn<bool>("typeFirst");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("tableAfter");
    QTest::addColumn<QStringList>("serverAfter");

    const QStringList phone{Book[0], u"Bert Berg|030 2|Neue Straße 5"_s, Book[2]};
    QStringList typed = phone;
    typed[0] = u"Anna Alt|030 9|Weg 1, 10115 Berlin|01.02.1980|Notiz A"_s;
    QStringList typedOnly = Book;
    typedOnly[0] = typed[0];
    QTest::newRow("nothing unsaved") << false << QString() << phone << phone;
    QTest::newRow("unsaved: save and sync")
        << true << u"Speichern und abgleichen"_s << typed << typed;
    QTest::newRow("unsaved: cancel") << true << u"Abbrechen"_s << typedOnly << phone;
}

void TestSyncWindow::f5()
{
    QFETCH(bool, typeFirst);
    QFETCH(QString, answer);
    QFETCH(QStringList, tableAfter);
    QFETCH(QStringList, serverAfter);

    setUp(Book);
    open();
    fixture().changeOnServer({u"Bert Berg.3=Neue Straße 5"_s});
    if (typeFirst) {
        // Typed into the inline box, as the user does.
        m_windows->click(2, rowNamed(u"Anna Alt"_s));
        m_windows->main().Edit2->selectAll();
        QTest::keyClicks(m_windows->main().Edit2, u"030 9"_s);
        QVERIFY(m_windows->sync().unsaved());
    }
    const QByteArray fileBefore = fixture().fileBytes();
    ModalAnswer question(u"SyncUnsaved"_s, answer);
    if (answer == u"Abbrechen") {
        QTest::keyClick(&m_windows->main(), Qt::Key_F5);
        QTRY_VERIFY(question.seen());
        QTest::qWait(300);
        QCOMPARE(m_ended->size(), 1);
        QVERIFY(!m_windows->sync().running());
    } else {
        QVERIFY(pressF5());
    }
    QCOMPARE(question.seen(), typeFirst);
    if (typeFirst) {
        QCOMPARE(question.buttons(), (QStringList{u"Speichern und abgleichen"_s, u"Abbrechen"_s}));
        QCOMPARE(question.escapeButton(), u"Abbrechen"_s);
    }
    QCOMPARE(table(), sorted(tableAfter));
    QCOMPARE(fixture().cards(), sorted(serverAfter));
    if (answer == u"Abbrechen")
        QCOMPARE(fixture().fileBytes(), fileBefore);
    else
        QCOMPARE(fixture().rows(), sorted(tableAfter));
}

void TestSyncWindow::timer_data()
{
    QTest::addColumn<bool>("unsaved");
    QTest::newRow("saved table") << false;
    QTest::newRow("unsaved changes: no sync") << true;
}

void TestSyncWindow::timer()
{
    QFETCH(bool, unsaved);

    setUp(Book);
    open();
    QCOMPARE(m_windows->sync().findChild<QTimer*>(u"SyncTimer"_s)->interval(), 15 * 60 * 1000);
    fixture().changeOnServer({u"+Dora Dach|040 4"_s});
    if (unsaved)
        m_windows->grid().setCells(2, rowNamed(u"Bert Berg"_s), u"030 99"_s);
    m_windows->sync().setInterval(std::chrono::milliseconds(50));
    if (unsaved) {
        QTest::qWait(600);
        QCOMPARE(m_ended->size(), 1);
        QCOMPARE(rowNamed(u"Dora Dach"_s), -1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(rowNamed(u"Dora Dach"_s) > 0, 20000);
        QTRY_VERIFY(fixture().rows().contains(u"Dora Dach|040 4"_s));
    }
}

void TestSyncWindow::conflict_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("tableAfter");
    QTest::addColumn<QStringList>("serverAfter");
    QTest::addColumn<QString>("status");

    const QString mine = u"Bert Berg|030 mein"_s;
    const QString theirs = u"Bert Berg|030 Server"_s;
    const QString copy = theirs + u"|||"_s + SyncEngine::conflictNote();
    QTest::newRow("Meine Fassung")
        << u"Meine Fassung"_s << QStringList{Book[0], mine, Book[2]}
        << QStringList{Book[0], mine, Book[2]}
        << u"Abgeglichen 14:32: nichts Neues; auf dem Server 1 geändert"_s;
    QTest::newRow("Server-Fassung")
        << u"Server-Fassung"_s << QStringList{Book[0], theirs, Book[2]}
        << QStringList{Book[0], theirs, Book[2]} << u"Abgeglichen 14:32: 1 geändert"_s;
    QTest::newRow("Beide behalten")
        << u"Beide behalten"_s << QStringList{Book[0], mine, copy, Book[2]}
        << QStringList{Book[0], mine, copy, Book[2]}
        << u"Abgeglichen 14:32: 1 neu; auf dem Server 1 neu, 1 geändert; 1 Konflikt: beide "
           u"Fassungen behalten"_s;
}

void TestSyncWindow::conflict()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, tableAfter);
    QFETCH(QStringList, serverAfter);
    QFETCH(QString, status);

    setUp(Book);
    fixture().changeHere({u"Bert Berg.2=030 mein"_s});
    fixture().changeOnServer({u"Bert Berg.2=030 Server"_s});
    ModalAnswer question(u"SyncConflict"_s, answer);
    open();
    QVERIFY(question.seen());
    QVERIFY2(question.text().contains(u"Meine Fassung: 030 mein"_s), qPrintable(question.text()));
    QVERIFY2(question.text().contains(u"Server-Fassung: 030 Server"_s),
             qPrintable(question.text()));
    QVERIFY(question.text().contains(u"„Bert Berg“"_s));
    QCOMPARE(question.buttons(),
             (QStringList{u"Meine Fassung"_s, u"Server-Fassung"_s, u"Beide behalten"_s}));
    QCOMPARE(table(), sorted(tableAfter));
    QCOMPARE(fixture().cards(), sorted(serverAfter));
    QCOMPARE(fixture().rows(), sorted(tableAfter));
    QCOMPARE(m_windows->main().statusText(), status);
    // Settled: the next sync asks nothing and sends nothing.
    m_proxy->clear();
    ModalWatch modals;
    QVERIFY(pressF5());
    QCOMPARE(modals.seen(), QStringList());
    QCOMPARE(fixture().writes(), 0);
}

void TestSyncWindow::editDuringTheSyncKept()
{
    setUp(Book);
    fixture().changeHere({u"Bert Berg.2=030 mein"_s});
    fixture().changeOnServer({u"Bert Berg.2=030 Server"_s, u"Anna Alt.5=Notiz vom Telefon"_s});
    // While the sync waits for the answer, the user has changed the table
    // (the one moment a sync stands still long enough to be sure of it).
    ModalAnswer question(u"SyncConflict"_s, u"Server-Fassung"_s, [this] {
        m_windows->grid().setCells(2, rowNamed(u"Carla Christ"_s), u"030 getippt"_s);
        m_windows->grid().setCells(5, rowNamed(u"Anna Alt"_s), u"Notiz getippt"_s);
    });
    open();
    QVERIFY(question.seen());
    QCOMPARE(table(), (QStringList{u"Anna Alt|030 1|Weg 1, 10115 Berlin|01.02.1980|Notiz getippt"_s,
                                   u"Bert Berg|030 Server"_s,
                                   u"Carla Christ|030 getippt|Platz 3||Info C"_s}));
    // Not saved behind the user's back: that is for "Ja".
    QVERIFY(m_windows->sync().unsaved());
    QVERIFY(m_windows->main().statusText().endsWith(u"(noch nicht gespeichert)"_s));
    QCOMPARE(fixture().rows(), sorted(Book).replaceInStrings(u"030 2"_s, u"030 mein"_s));
    const QStringList inTable = table();

    // A crash now: the record gives back the sync's change and the typing
    // alike, and the next sync neither doubles nor loses anything.
    RecoveryRecord* const record = m_windows->main().recoveryRecord();
    QVERIFY(record);
    record->flush();
    m_ended.reset();
    m_windows.reset();
    ModalAnswer restore(u"RecoveryQuestion"_s, u"&Wiederherstellen"_s);
    ModalAnswer again(u"SyncConflict"_s, u"Meine Fassung"_s);
    open(false);
    QTRY_VERIFY(restore.seen());
    QTRY_COMPARE(table(), inTable);
    // Unsaved after the restore: no sync until it is saved.
    QTest::qWait(200);
    QCOMPARE(m_ended->size(), 0);
    ModalAnswer save(u"SyncUnsaved"_s, u"Speichern und abgleichen"_s);
    QVERIFY(pressF5());
    QVERIFY(save.seen());
    // Anna's info was typed over the server's new text: asked again.
    QVERIFY(again.seen());
    QCOMPARE(table(), inTable);
    QCOMPARE(fixture().cards(), inTable);
    QCOMPARE(fixture().rows(), inTable);
}

// The two moments a key can come after the sync changed the table: before
// the save took its copy, and while the save writes.
enum class Moment
{
    BeforeTheCopy,
    WhileTheSaveWrites,
};

void TestSyncWindow::typedWhileTheSaveWrites_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<Moment>("moment");
    QTest::newRow("nothing typed") << false << Moment::WhileTheSaveWrites;
    QTest::newRow("typed while the save writes") << true << Moment::WhileTheSaveWrites;
    QTest::newRow("typed before the save took its copy") << true << Moment::BeforeTheCopy;
}

// The sync's save writes in a thread of its own; what the user types
// from the moment it took its copy is not in the file, stays unsaved, and
// survives a crash on top of what the sync saved. Typed before that, the
// save does not begin: the table, the sync's change and the typing alike,
// is the user's to save, and the crash record holds both.
void TestSyncWindow::typedWhileTheSaveWrites()
{
    QFETCH(const bool, typed);
    QFETCH(const Moment, moment);
    setUp(Book);
    open();
    fixture().changeOnServer({u"Bert Berg.2=030 Server"_s});
    const auto type = [&] {
        if (typed)
            m_windows->grid().setCells(5, rowNamed(u"Carla Christ"_s), u"getippt"_s);
    };
    bool saveStarted = false;
    connect(&m_windows->sync(), &SyncWindow::outcomeApplied, this, [&] {
        QVERIFY(m_windows->sync().running());
        if (moment == Moment::BeforeTheCopy)
            type();
    });
    connect(&m_windows->sync(), &SyncWindow::saveStarted, this, [&] {
        saveStarted = true;
        QVERIFY(m_windows->sync().saving());
        if (moment == Moment::WhileTheSaveWrites)
            type();
    });
    QVERIFY(pressF5());
    QVERIFY(!m_windows->sync().saving());
    const bool saved = moment == Moment::WhileTheSaveWrites;
    QCOMPARE(saveStarted, saved);
    QStringList synced = sorted(Book);
    synced.replaceInStrings(u"Bert Berg|030 2"_s, u"Bert Berg|030 Server"_s);
    QCOMPARE(fixture().rows(), saved ? synced : sorted(Book));
    QCOMPARE(m_windows->main().statusText(),
             saved ? u"Abgeglichen 14:32: 1 geändert"_s
                   : u"Abgeglichen 14:32: 1 geändert (noch nicht gespeichert)"_s);
    QCOMPARE(m_windows->sync().unsaved(), typed);
    QVERIFY(table().contains(u"Bert Berg|030 Server"_s));
    const QStringList inTable = table();
    QCOMPARE(inTable.contains(u"Carla Christ|030 3|Platz 3||getippt"_s), typed);

    // A crash now: the record offers exactly the typing, over the file
    // the sync saved; without typing it has nothing to offer.
    m_windows->main().recoveryRecord()->flush();
    m_ended.reset();
    m_windows.reset();
    ModalAnswer restore(u"RecoveryQuestion"_s, u"&Wiederherstellen"_s);
    open(false);
    QTRY_COMPARE(table(), inTable);
    QTest::qWait(200);
    QCOMPARE(restore.seen(), typed);
    // The status is in step with the file: the sync at the start (or F5
    // after saving the restored typing) sends the typing and nothing else.
    if (typed) {
        ModalAnswer save(u"SyncUnsaved"_s, u"Speichern und abgleichen"_s);
        m_proxy->clear();
        QVERIFY(pressF5());
        QVERIFY(save.seen());
        QCOMPARE(fixture().writes(), 1);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_ended->size(), 1, 20000);
        QCOMPARE(m_windows->main().statusText(), u"Abgeglichen 14:32: nichts Neues"_s);
    }
    QCOMPARE(fixture().cards(), inTable);
    QCOMPARE(fixture().rows(), inTable);
}

void TestSyncWindow::closedWhileTheSaveWrites_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::newRow("while the save writes") << Moment::WhileTheSaveWrites;
    QTest::newRow("before the save took its copy") << Moment::BeforeTheCopy;
}

// Closing while the save writes waits for it, and closing before it began
// sees it through: the file and the status are whole before the closing
// question, and "Nein" keeps what the sync saved.
void TestSyncWindow::closedWhileTheSaveWrites()
{
    QFETCH(const Moment, moment);
    setUp(Book);
    open();
    fixture().changeOnServer({u"+Dora Dach|040 4"_s});
    ModalAnswer question(u"SaveQuestion"_s, u"&Nein"_s, [this] {
        QVERIFY(!m_windows->sync().saving());
        QVERIFY(fixture().rows().contains(u"Dora Dach|040 4"_s));
    });
    bool closed = false;
    connect(&m_windows->sync(),
            moment == Moment::WhileTheSaveWrites ? &SyncWindow::saveStarted
                                                 : &SyncWindow::outcomeApplied,
            this, [&] { closed = m_windows->main().close(); });
    QVERIFY(pressF5());
    QVERIFY(question.seen());
    QVERIFY(closed);
    const QStringList synced = sorted(Book + QStringList{u"Dora Dach|040 4"_s});
    QCOMPARE(fixture().rows(), synced);
    m_ended.reset();
    m_windows.reset();
    // Nothing left over: no record to offer, and the next sync finds the
    // file and the server in step.
    m_proxy->clear();
    const DavSyncFixture::Outcome next = fixture().sync();
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(fixture().writes(), 0);
    QCOMPARE(fixture().rows(), synced);
    QCOMPARE(fixture().cards(), synced);
}

// Another program replaces the file while the save is on its way: the
// save stops before writing, says so, and leaves that file and the status
// as they were; the table keeps the sync's change, unsaved.
void TestSyncWindow::failedSaveLeavesFileAndStatus()
{
    setUp(Book);
    open();
    fixture().changeOnServer({u"Bert Berg.2=030 Server"_s});
    const QStringList elsewhere = sorted(Book + QStringList{u"Emil Eck|050 5"_s});
    QByteArray statusBefore;
    connect(&m_windows->sync(), &SyncWindow::saveStarted, this, [&] {
        fixture().writeRows(elsewhere);
        statusBefore = fixture().statusBytes();
    });
    QVERIFY(pressF5());
    QCOMPARE(m_windows->main().statusText(),
             u"Abgeglichen, aber nicht gespeichert: Die Adressdatei wurde außerhalb von Ordalis "
             u"geändert"_s);
    QCOMPARE(fixture().rows(), elsewhere);
    QCOMPARE(fixture().statusBytes(), statusBefore);
    QVERIFY(m_windows->sync().unsaved());
    QVERIFY(table().contains(u"Bert Berg|030 Server"_s));
}

void TestSyncWindow::guard_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("cardsAfter");
    QTest::newRow("Abbrechen") << u"Abbrechen"_s << 12;
    QTest::newRow("Abgleichen") << u"Abgleichen"_s << 1;
}

void TestSyncWindow::guard()
{
    QFETCH(QString, answer);
    QFETCH(int, cardsAfter);

    QStringList rows;
    for (int i = 0; i < 12; ++i)
        rows.append(u"Person %1|0%1"_s.arg(i + 10));
    setUp(rows);
    QStringList gone;
    for (int i = 1; i < 12; ++i)
        gone.append(u"-Person %1"_s.arg(i + 10));
    fixture().changeHere(gone);
    ModalAnswer question(u"SyncGuard"_s, answer);
    open();
    QVERIFY(question.seen());
    QCOMPARE(question.text(),
             u"11 Kontakte würden auf dem Server gelöscht. Trotzdem abgleichen?"_s);
    QCOMPARE(question.buttons(), (QStringList{u"Abgleichen"_s, u"Abbrechen"_s}));
    QCOMPARE(question.defaultButton(), u"Abbrechen"_s);
    QCOMPARE(fixture().cards().size(), cardsAfter);
    QCOMPARE(m_windows->main().statusText(),
             answer == u"Abbrechen"
                 ? u"Abgleich abgebrochen: nichts wurde verändert"_s
                 : u"Abgeglichen 14:32: nichts Neues; auf dem Server 11 gelöscht"_s);
}

void TestSyncWindow::deletedHereChangedOnServerComesBack()
{
    setUp(Book);
    fixture().changeHere({u"-Bert Berg"_s});
    fixture().changeOnServer({u"Bert Berg.2=030 neu"_s});
    open();
    QCOMPARE(table(), sorted({Book[0], u"Bert Berg|030 neu"_s, Book[2]}));
    QCOMPARE(m_windows->main().statusText(),
             u"Abgeglichen 14:32: 1 neu; 1 hier gelöschter Eintrag ist wieder da, auf dem Server "
             u"geändert"_s);
    QCOMPARE(fixture().rows(), table());
}

void TestSyncWindow::failedServerSaysWhy()
{
    setUp(Book);
    // The account's server is gone: a port nobody listens on.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    SyncStatus status = *SyncStatusFile::read(fixture().file());
    status.account.bookUrl = u"http://127.0.0.1:%1%2"_s.arg(port).arg(fixture().book());
    SyncStatusFile::write(fixture().file(), status);
    const QByteArray fileBefore = fixture().fileBytes();
    const QByteArray statusBefore = fixture().statusBytes();

    ModalWatch modals;
    open();
    const QString unreachable =
        u"Server nicht erreichbar: die Änderungen gehen beim nächsten Abgleich mit"_s;
    QCOMPARE(m_windows->main().statusText(), unreachable);
    QCOMPARE(modals.seen(), QStringList());
    QCOMPARE(fixture().fileBytes(), fileBefore);
    QCOMPARE(fixture().statusBytes(), statusBefore);
    QCOMPARE(table(), sorted(Book));
}

void TestSyncWindow::wrongPasswordAskedOnce_data()
{
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("synced");
    QTest::newRow("the right one then") << m_server.password() << true;
    QTest::newRow("wrong again") << u"auch falsch"_s << false;
    QTest::newRow("none given") << QString() << false;
}

void TestSyncWindow::wrongPasswordAskedOnce()
{
    QFETCH(QString, again);
    QFETCH(bool, synced);

    setUp(Book);
    fixture().changeOnServer({u"+Dora Dach|040 4"_s});
    m_passwords = Passwords{u"falsch"_s, again, 0};
    ModalWatch modals;
    open();
    QCOMPARE(m_passwords.askedAgain, 1);
    QCOMPARE(rowNamed(u"Dora Dach"_s) > 0, synced);
    QCOMPARE(modals.seen(), QStringList());
    if (!synced) {
        QVERIFY2(m_windows->main().statusText().startsWith(u"Abgleich: "_s),
                 qPrintable(m_windows->main().statusText()));
        // The timer's syncs do not ask again.
        m_windows->sync().setInterval(std::chrono::milliseconds(50));
        QTRY_VERIFY_WITH_TIMEOUT(m_ended->size() >= 3, 20000);
        QCOMPARE(m_passwords.askedAgain, 1);
    }
}

void TestSyncWindow::rowAndSearchKept()
{
    QStringList rows;
    for (int i = 0; i < 40; ++i)
        rows.append(u"%1 %2|0%2"_s.arg(i % 2 ? u"Anna"_s : u"Bert"_s).arg(i + 10));
    setUp(rows);
    open();
    TForm1& main = m_windows->main();
    QTest::keyClicks(main.Edit1, u"Anna"_s);
    const int current = rowNamed(u"Anna 41"_s);
    main.StringGrid->scrollTo(main.StringGrid->indexOf(2, current));
    m_windows->click(2, current);
    QCOMPARE(m_windows->grid().Row(), current);
    const QString currentEntry =
        DavSyncFixture::cells(GridContacts::at(m_windows->grid(), current));
    // Rows go and come before the current row, and the server changes it.
    QStringList changes{u"+Bert Neu|1"_s, u"+Anna Neu|2"_s};
    for (int i = 0; i < 6; i += 2)
        changes.append(u"-Bert %1"_s.arg(i + 10));
    fixture().changeOnServer(changes);
    const int top = main.StringGrid->verticalScrollBar()->value();
    QVERIFY(top > 0);
    QVERIFY(pressF5());
    // The rows removed were hidden by the search: the same place in pixels.
    QCOMPARE(main.StringGrid->verticalScrollBar()->value(), top);
    QVERIFY(rowNamed(u"Bert Neu"_s) > 0);
    QCOMPARE(rowNamed(u"Bert 10"_s), -1);
    QCOMPARE(main.Edit1->text(), u"Anna"_s);
    // The search still hides what it does not find, new rows too.
    QCOMPARE(main.StringGrid->indexOf(1, rowNamed(u"Bert Neu"_s)).isValid(), false);
    QCOMPARE(main.StringGrid->indexOf(1, rowNamed(u"Anna Neu"_s)).isValid(), true);
    const int now = m_windows->grid().Row();
    QCOMPARE(DavSyncFixture::cells(GridContacts::at(m_windows->grid(), now)), currentEntry);
    QCOMPARE(main.StringGrid->currentIndex().row(), main.StringGrid->indexOf(2, now).row());
    QCOMPARE(SelectedRows::of(*main.StringGrid), std::vector<int>{now});
    // The edit box still writes into the same entry.
    QTest::keyClicks(main.Edit2, u"7"_s);
    QCOMPARE(m_windows->grid().Cells(2, now), currentEntry.section(u'|', 1, 1) + u"7"_s);
}

void TestSyncWindow::accountKeyWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("search box") << u"Edit1"_s;
    QTest::newRow("edit box") << u"Edit2"_s;
    QTest::newRow("grid") << u"StringGrid"_s;
}

void TestSyncWindow::accountKeyWhereverTheFocusIs()
{
    QFETCH(QString, focus);

    // No account yet: that is when the key matters most.
    QFile::remove(SyncStatusFile::pathFor(fixture().file()));
    fixture().writeRows(Book);
    open(false);
    TForm1& main = m_windows->main();
    m_windows->click(1, 1);
    QWidget* target = focus == u"Edit1"   ? static_cast<QWidget*>(main.Edit1)
                      : focus == u"Edit2" ? static_cast<QWidget*>(main.Edit2)
                                          : main.StringGrid;
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    const QString textBefore = main.Edit2->text();
    QSignalSpy requested(&m_windows->sync(), &SyncWindow::accountRequested);
    // The program answers with the account's dialog.
    ModalAnswer dialog(u"AccountDialog"_s, u"Abbrechen"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(requested.size(), 1);
    QVERIFY(dialog.seen());
    QCOMPARE(main.Edit2->text(), textBefore);
}

void TestSyncWindow::anotherCopySyncing()
{
    setUp(Book);
    fixture().changeOnServer({u"+Dora Dach|040 4"_s});
    // Another copy of the program syncs the same file right now.
    const RuntimeLock other(RuntimeFolder::make(), fixture().file(), RuntimeLock::SyncByte,
                            RangeLock::Kind::Exclusive);
    QVERIFY(other.held());
    m_proxy->clear();
    open();
    QCOMPARE(m_windows->main().statusText(),
             u"Abgleich: Ein anderes Ordalis gleicht diese Adressdatei gerade ab"_s);
    QCOMPARE(rowNamed(u"Dora Dach"_s), -1);
    QCOMPARE(fixture().rows(), sorted(Book));
    QCOMPARE(fixture().writes(), 0);
}

void TestSyncWindow::withoutAccountNothingChanges()
{
    QFile::remove(SyncStatusFile::pathFor(fixture().file()));
    fixture().writeRows(Book);
    const QByteArray fileBefore = fixture().fileBytes();
    m_proxy->clear();
    open(false);
    QTest::qWait(200);
    const QString status = m_windows->main().statusText();
    QCOMPARE(status, u"Adressen: 3"_s);
    QTest::keyClick(&m_windows->main(), Qt::Key_F5);
    QTest::qWait(200);
    QCOMPARE(m_ended->size(), 0);
    QCOMPARE(m_windows->main().statusText(), status);
    QCOMPARE(fixture().fileBytes(), fileBefore);
    QVERIFY(!QFile::exists(SyncStatusFile::pathFor(fixture().file())));
    QCOMPARE(m_proxy->requests(u"PROPFIND"_s).size() + m_proxy->requests(u"REPORT"_s).size(), 0);
}

void TestSyncWindow::accountSetUpWhileOpen_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("address file") << true;
    QTest::newRow("first run: the sample") << false;
}

// The account's dialog sets an account up while the window is open: the
// window syncs at once what the file holds, and never the first run's
// sample unless the user saves it first.
void TestSyncWindow::accountSetUpWhileOpen()
{
    QFETCH(bool, fileThere);

    QFile::remove(SyncStatusFile::pathFor(fixture().file()));
    if (fileThere)
        fixture().writeRows(Book);
    fixture().changeOnServer({u"+Dora Dach|040 4"_s});
    open(false);
    setUp({});
    ModalAnswer question(u"SyncUnsaved"_s, u"Abbrechen"_s);
    m_windows->sync().accountChanged(true);
    if (fileThere) {
        QTRY_COMPARE_WITH_TIMEOUT(m_ended->size(), 1, 20000);
        QCOMPARE(table(), sorted(Book + QStringList{u"Dora Dach|040 4"_s}));
        QCOMPARE(fixture().cards(), table());
        QVERIFY(!question.seen());
    } else {
        QVERIFY(question.seen());
        QCOMPARE(fixture().cards(), QStringList{u"Dora Dach|040 4"_s});
        QVERIFY(!QFile::exists(fixture().file()));
    }
    // Removed again: the window's tracking goes, and F5 does nothing.
    m_windows->sync().accountChanged(false);
    QCOMPARE(m_windows->main().syncTracking(), nullptr);
    QTest::keyClick(&m_windows->main(), Qt::Key_F5);
    QTest::qWait(100);
    QCOMPARE(m_ended->size(), fileThere ? 1 : 0);
}

void TestSyncWindow::accountRemovedDuringTheSync()
{
    setUp(Book);
    fixture().changeHere({u"Bert Berg.2=030 mein"_s});
    fixture().changeOnServer({u"Bert Berg.2=030 Server"_s, u"+Dora Dach|040 4"_s});
    const QByteArray fileBefore = fixture().fileBytes();
    // The account's dialog removes the account while the sync waits.
    ModalAnswer question(u"SyncConflict"_s, u"Server-Fassung"_s,
                         [this] { m_windows->sync().accountChanged(false); });
    open();
    QVERIFY(question.seen());
    QCOMPARE(m_windows->main().syncTracking(), nullptr);
    QCOMPARE(rowNamed(u"Dora Dach"_s), -1);
    QCOMPARE(fixture().fileBytes(), fileBefore);
    QVERIFY(!m_windows->sync().running());
}

void TestSyncWindow::changedBeforeTheCopy_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("the user typed") << true;
    QTest::newRow("the account was removed") << false;
}

// F5 takes the memory for the sync's copy in a thread first; the copy
// comes from the event loop. What happened in between counts: a change
// typed then is asked about as before F5 ("Abbrechen" leaves it unsaved),
// a removed account syncs nothing; the server hears nothing either way.
void TestSyncWindow::changedBeforeTheCopy()
{
    QFETCH(const bool, typed);
    setUp(Book);
    open();
    fixture().changeOnServer({u"Bert Berg.2=030 Server"_s});
    m_proxy->clear();
    m_windows->main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_windows->main()));
    ModalAnswer unsaved(u"SyncUnsaved"_s, u"Abbrechen"_s);
    const qsizetype before = m_ended->size();
    QTest::keyClick(&m_windows->main(), Qt::Key_F5);
    QVERIFY(m_windows->sync().running());
    if (typed)
        m_windows->grid().setCells(5, rowNamed(u"Carla Christ"_s), u"getippt"_s);
    else
        m_windows->sync().accountChanged(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_ended->size() > before, 20000);
    QCOMPARE(unsaved.seen(), typed);
    QVERIFY(!m_windows->sync().running());
    QCOMPARE(m_proxy->requests().size(), 0);
    QVERIFY(table().contains(u"Bert Berg|030 2"_s));
    QCOMPARE(table().contains(u"Carla Christ|030 3|Platz 3||getippt"_s), typed);
    QCOMPARE(m_windows->sync().unsaved(), typed);
    QCOMPARE(fixture().rows(), sorted(Book));
}

// A book that is a folder of vCard files needs no password.
void TestSyncWindow::folderOfCardsWithoutPassword()
{
    QTemporaryDir cards;
    const QString url = QUrl::fromLocalFile(cards.path()).toString();
    SyncStatusFile::write(fixture().file(),
                          SyncStatus{{url, u"anna"_s, url, u"karten"_s, QString()}, {}});
    fixture().writeRows(Book);
    bool asked = false;
    m_windows = std::make_unique<Windows>(fixture().file(),
                                          [&](const SyncAccount&, bool) -> std::optional<QString> {
                                              asked = true;
                                              return std::nullopt;
                                          });
    m_windows->sync().setClock([] { return At; });
    m_ended = std::make_unique<QSignalSpy>(&m_windows->sync(), &SyncWindow::syncEnded);
    QVERIFY(m_windows->show());
    QTRY_COMPARE_WITH_TIMEOUT(m_ended->size(), 1, 20000);
    QCOMPARE(m_windows->main().statusText(),
             u"Abgeglichen 14:32: nichts Neues; auf dem Server 3 neu"_s);
    QCOMPARE(QDir(cards.path()).entryList(QDir::Files).size(), 3);
    QVERIFY(!asked);
}

QTEST_MAIN(TestSyncWindow)
#include "tst_syncwindow.moc"
