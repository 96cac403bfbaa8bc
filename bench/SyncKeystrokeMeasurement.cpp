#include "SyncKeystrokeMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "ContactExport.h"
#include "EntryGenerator.h"
#include "GridContacts.h"
#include "HintEdit.h"
#include "KeyringSession.h"
#include "KeystrokeScript.h"
#include "PaintProbe.h"
#include "PhoneClient.h"
#include "ProgramFolder.h"
#include "ProgramWindows.h"
#include "RadicaleServer.h"
#include "SearchBox.h"
#include "StringGridView.h"
#include "SyncMeasurement.h"
#include "Unit1.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

using Clock = PaintProbe::Clock;
using Step = KeystrokeScript::Step;

// A key every 50 ms, a fast typist's burst, each at its time whatever the
// keys before it met: so that keys fall into every part of the sync.
constexpr int PeriodMs = 50;
// A key the grid has not painted for within this is taken as one that
// changed nothing on it.
constexpr int PaintWaitMs = 30;

bool synced(const TForm1& form)
{
    return form.statusText().startsWith(QStringLiteral("Abgeglichen "));
}

// Every entry as a card file in the book's folder of the server's storage,
// the quick way to fill a book and to change its cards as the phone would
// (a card written as it was keeps its etag).
void fillBook(const QString& folder, const QList<Contact>& contacts)
{
    // One export of all, so that entries of the same name get UIDs of their own.
    const QByteArray all = ContactExport::bytes(contacts, ContactExport::Format::VCard30);
    static const QByteArray end = "END:VCARD\r\n";
    qsizetype from = 0;
    for (int i = 0; from < all.size(); ++i) {
        const qsizetype to = all.indexOf(end, from) + end.size();
        if (to < end.size())
            throw std::runtime_error("the export of the book ends without END:VCARD");
        QFile file(folder + QStringLiteral("/entry-%1.vcf").arg(i, 5, 10, QChar(u'0')));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(all.sliced(from, to - from)) != to - from)
            throw std::runtime_error("cannot write into the server's storage");
        from = to;
    }
}

// Runs the event loop until `due`; later when the window is busy then.
void waitUntil(Clock::time_point due)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    if (left.count() <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(left.count()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window's event loop watched from F5 on: the largest gap between two
// ticks of a 5 ms timer, and when the status line first says it synced.
class SyncWatch final
{
public:
    explicit SyncWatch(const TForm1& form)
        : m_form(form)
    {
        m_tick.setInterval(5);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            if (const double gap = PaintProbe::msBetween(m_last, now); gap > m_longestMs) {
                m_longestMs = gap;
                m_longestEnd = now;
            }
            m_last = now;
            if (!m_done && synced(m_form))
                m_done = now;
        });
    }
    void start()
    {
        m_started = m_last = Clock::now();
        m_tick.start();
    }
    bool done() const { return m_done.has_value(); }
    double syncMs() const { return PaintProbe::msBetween(m_started, *m_done); }
    double longestPauseMs() const { return m_longestMs; }
    // Where the longest pause ended, from F5 on.
    double longestPauseEndMs() const { return PaintProbe::msBetween(m_started, m_longestEnd); }

private:
    const TForm1& m_form;
    QTimer m_tick;
    Clock::time_point m_started;
    Clock::time_point m_last;
    Clock::time_point m_longestEnd;
    std::optional<Clock::time_point> m_done;
    double m_longestMs = 0;
};

struct Keystroke
{
    size_t step = 0;
    double ms = 0;
};

// One keystroke of the script, due at `due`: from then until the grid's
// first paint after the key was handled, which shows its result (a later
// one may be the sync's own change of the table). A key that leaves the
// grid's rows as they were shows nothing there: it counts until handled
// where the grid did not paint while it was waited for, and a paint after
// the wait is another's.
Keystroke typeStep(const SearchBox& keys, PaintProbe& probe, const AddressGrid& grid, size_t s,
                   Clock::time_point due)
{
    const Step& step = KeystrokeScript::steps()[s];
    // What the hand does before the key, untimed.
    if (KeystrokeScript::prepare(keys, step))
        ProgramWindows::settle(10);
    waitUntil(due);
    probe.reset();
    std::optional<Clock::time_point> shown;
    probe.setAfterPaint([&] {
        if (!shown)
            shown = Clock::now();
    });
    const std::vector<int> heightsBefore = grid.rowHeights();
    KeystrokeScript::press(keys, step);
    const Clock::time_point handled = Clock::now();
    const bool showsNothingNew = grid.rowHeights() == heightsBefore;
    // A paint the window asked for while it was busy comes after the wait.
    if (!QTest::qWaitFor([&] { return shown.has_value(); }, PaintWaitMs) && !showsNothingNew)
        QCoreApplication::processEvents();
    probe.setAfterPaint({});
    if (keys.text() != step.after)
        throw std::runtime_error("the search box holds another text than the script's: " +
                                 KeystrokeScript::describe(step).toStdString());
    return {s, PaintProbe::msBetween(due, shown.value_or(handled))};
}

// The script typed, a key every PeriodMs, until `enough` (given how many
// were typed) says so after a key, then on to its end untimed, so that the
// box is empty again.
std::vector<Keystroke> typeScript(const SearchBox& keys, PaintProbe& probe, const AddressGrid& grid,
                                  const std::function<bool(size_t)>& enough)
{
    const size_t steps = KeystrokeScript::steps().size();
    const Clock::time_point start = Clock::now();
    std::vector<Keystroke> typed;
    size_t s = 0;
    for (int k = 0; typed.empty() || !enough(typed.size()); ++k) {
        typed.push_back(
            typeStep(keys, probe, grid, s, start + std::chrono::milliseconds(k * PeriodMs)));
        s = (s + 1) % steps;
    }
    for (; s != 0; s = (s + 1) % steps)
        typeStep(keys, probe, grid, s, Clock::now());
    return typed;
}

Keystroke slowestOf(const std::vector<Keystroke>& keystrokes)
{
    return *std::max_element(keystrokes.begin(), keystrokes.end(),
                             [](const Keystroke& a, const Keystroke& b) { return a.ms < b.ms; });
}

double medianOf(const std::vector<Keystroke>& keystrokes)
{
    std::vector<double> ms;
    for (const Keystroke& keystroke : keystrokes)
        ms.push_back(keystroke.ms);
    return Sampler::median(ms);
}

QString described(const Keystroke& keystroke)
{
    const Step& step = KeystrokeScript::steps()[keystroke.step];
    return QStringLiteral("%1: %2").arg(KeystrokeScript::kindName(step.kind),
                                        KeystrokeScript::describe(step));
}

// The slowest keystroke the benchmark's goals allow at 100,000 entries.
constexpr double GoalMs = 8;

qsizetype overGoal(const std::vector<Keystroke>& keystrokes)
{
    return std::count_if(keystrokes.begin(), keystrokes.end(),
                         [](const Keystroke& k) { return k.ms > GoalMs; });
}

// The window as the rounds drive it.
struct Window
{
    TForm1& form;
    const SearchBox& keys;
    PaintProbe& probe;
};

// What the rounds of one kind of change saw: every key typed while the
// syncs ran, each sync's time from F5 and the window's longest pause.
struct Rounds
{
    std::vector<Keystroke> keys;
    std::vector<double> syncMs;
    std::vector<double> pauses;
};

// One sync by F5 after the phone changed every card (`all`) or one,
// another each round, with the script typed until the status line says
// it synced. The table is checked for the change afterwards.
void syncRound(BenchContext& context, const Window& window, const QString& storage,
               QList<Contact>& served, bool all, int round, Rounds* kept)
{
    const qsizetype one = (qsizetype(round) * 7919) % served.size();
    for (qsizetype i = 0; i < served.size(); ++i) {
        if (all || i == one)
            served[i].telefon = QStringLiteral("0170 %1 %2").arg(round).arg(i);
    }
    fillBook(storage, served);
    TForm1& form = window.form;
    form.setStatusText(QString());
    SyncWatch watch(form);
    watch.start();
    QTest::keyClick(form.Edit1, Qt::Key_F5);
    const Clock::time_point giveUp = Clock::now() + std::chrono::minutes(5);
    const std::vector<Keystroke> typed =
        typeScript(window.keys, window.probe, form.grid(), [&](size_t) {
            if (Clock::now() > giveUp)
                throw std::runtime_error("F5 did not sync within 5 minutes: " +
                                         form.statusText().toStdString());
            return watch.done();
        });

    const AddressGrid& grid = form.grid();
    const QString expected = QStringLiteral("0170 %1 ").arg(round);
    int changed = 0;
    for (int row = 1; row < grid.RowCount(); ++row)
        changed += grid.Cells(2, row).startsWith(expected);
    if (changed != (all ? served.size() : 1))
        throw std::runtime_error("after F5, " + std::to_string(changed) +
                                 " rows hold the server's new numbers");
    context.addNote(QStringLiteral("sync-keystrokes, round %1%2: F5 until \"%3\" %4 ms, "
                                   "longest pause %5 ms (ended %6 ms after F5), %7 keys typed "
                                   "meanwhile, %8 over %9 ms, the slowest %10 ms (%11)")
                        .arg(round)
                        .arg(kept ? QString() : QStringLiteral(" (warm-up)"))
                        .arg(form.statusText(), ResultTable::ms(watch.syncMs()),
                             ResultTable::ms(watch.longestPauseMs()),
                             ResultTable::ms(watch.longestPauseEndMs()))
                        .arg(typed.size())
                        .arg(overGoal(typed))
                        .arg(GoalMs)
                        .arg(ResultTable::ms(slowestOf(typed).ms), described(slowestOf(typed))));
    if (!kept)
        return;
    kept->keys.insert(kept->keys.end(), typed.begin(), typed.end());
    kept->syncMs.push_back(watch.syncMs());
    kept->pauses.push_back(watch.longestPauseMs());
}

void report(BenchContext& context, const QString& what, const Rounds& rounds)
{
    context.timings().addTiming(
        QStringLiteral("sync in the window, %1: F5 until the status line says it synced").arg(what),
        Sampler::median(rounds.syncMs));
    context.timings().addTiming(
        QStringLiteral("sync in the window, %1: the window's longest pause, slowest run").arg(what),
        *std::max_element(rounds.pauses.begin(), rounds.pauses.end()));
    context.timings().addTiming(
        QStringLiteral("keystroke while the window syncs, %1: slowest of the %2, %3 of them over "
                       "%4 ms (%5)")
            .arg(what)
            .arg(rounds.keys.size())
            .arg(overGoal(rounds.keys))
            .arg(GoalMs)
            .arg(described(slowestOf(rounds.keys))),
        slowestOf(rounds.keys).ms);
    context.timings().addTiming(
        QStringLiteral("keystroke while the window syncs, %1: median of the %2")
            .arg(what)
            .arg(rounds.keys.size()),
        medianOf(rounds.keys));
}

} // namespace

QString SyncKeystrokeMeasurement::description() const
{
    return QStringLiteral("the keystroke script in the main window's search box while F5 syncs "
                          "10,000 entries with a local Radicale, every card changed there, then "
                          "one: each key from when it was due until the grid showed it, the "
                          "window's longest pause, and the script with no sync; only with --only "
                          "sync-keystrokes");
}

void SyncKeystrokeMeasurement::run(BenchContext& context)
{
    KeyringSession session;
    if (!session.isRunning())
        throw std::runtime_error("no keyring session: " + session.error().toStdString());
    RadicaleServer server;
    if (!server.start())
        throw std::runtime_error("Radicale: " + server.error().toStdString());
    PhoneClient phone(server.url(), server.user(), server.password());
    const QString book = u'/' + server.user() + QStringLiteral("/kontakte/");
    if (!phone.makeBook(book, QStringLiteral("Kontakte")).ok())
        throw std::runtime_error("cannot make the address book");
    const QString storage = server.storageFolder() + QStringLiteral("/collection-root") + book;

    const int count = std::min(context.options().entries, SyncMeasurement::Entries);
    AddressGrid generated;
    EntryGenerator().fill(generated, count);
    QList<Contact> served = GridContacts::all(generated);
    fillBook(storage, served);

    // The window's file as the first sync down gives it, in step with the book.
    QTemporaryDir work(QFileInfo(context.filePath()).absolutePath() +
                       QStringLiteral("/sync-keys-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error("cannot create a folder for the sync");
    const ProgramFolder folder(work.path(), QStringLiteral("fenster"), session);
    folder.run({QStringLiteral("--sync-setup"), server.url(book).toString(), server.user()},
               server.password() + u'\n');
    const ChildRun down = folder.run({QStringLiteral("--sync")});
    if (!down.out.contains(QStringLiteral("in der Adressdatei: %1 neu").arg(count)))
        throw std::runtime_error("the first sync down said " + down.out.toStdString());
    // The keyring's session is not this process's: the window gets the
    // password as the user would give it.
    const QString password = server.password();
    ProgramWindows windows(folder.file(), [password](const SyncAccount&, bool wrong) {
        return wrong ? std::nullopt : std::optional<QString>(password);
    });
    TForm1& form = windows.main();
    // The sync after the start, with nothing to bring.
    if (!QTest::qWaitFor([&] { return synced(form); }, 120000))
        throw std::runtime_error("the window did not sync after the start: " +
                                 form.statusText().toStdString());
    HintEdit* box = form.Edit1;
    box->setFocus();
    const SearchBox keys(box);
    PaintProbe probe(form.StringGrid->viewport());
    // Once through the script, each step once, with the window's pauses
    // watched as during a sync.
    SyncWatch idle(form);
    idle.start();
    const std::vector<Keystroke> quiet = typeScript(keys, probe, form.grid(), [](size_t typed) {
        return typed == KeystrokeScript::steps().size();
    });
    const double quietPauseMs = idle.longestPauseMs();

    const Window window{form, keys, probe};
    int round = 0;
    for (const bool all : {true, false}) {
        Rounds rounds;
        for (int run = 0; run <= context.sampler().runs(); ++run)
            syncRound(context, window, storage, served, all, ++round, run > 0 ? &rounds : nullptr);
        report(context,
               all ? QStringLiteral("%1 cards changed on the server").arg(count)
                   : QStringLiteral("one card changed on the server"),
               rounds);
    }
    context.timings().addTiming(QStringLiteral("keystroke with no sync, slowest of the %1 (%2)")
                                    .arg(quiet.size())
                                    .arg(described(slowestOf(quiet))),
                                slowestOf(quiet).ms);
    context.timings().addTiming(
        QStringLiteral("the script with no sync: the window's longest pause"), quietPauseMs);
    context.addNote(QStringLiteral("sync-keystrokes: a key every %1 ms, each counted from when "
                                   "it was due until the grid's first paint after it was "
                                   "handled (or until handled, where the grid did not paint "
                                   "within %2 ms, or where the key left its rows as they were "
                                   "and it did not paint meanwhile); %3 entries in the window "
                                   "and the book")
                        .arg(PeriodMs)
                        .arg(PaintWaitMs)
                        .arg(count));
}
