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

// A repaint later than this after the last one belongs to something else.
constexpr int QuietMs = 60;
// How long after the last repaint of one keystroke the next key comes: a
// quick typist's pace, so that keys fall into every part of the sync.
constexpr int PauseMs = 20;

bool synced(const TForm1& form)
{
    return form.statusText().startsWith(QStringLiteral("Abgeglichen "));
}

// Every entry as a card file in the book's folder of the server's storage,
// the quick way to fill a book; `round` above 0 gives every entry another
// number, the same change the phone would make to each card.
void fillBook(const QString& folder, QList<Contact> contacts, int round)
{
    if (round > 0) {
        for (qsizetype i = 0; i < contacts.size(); ++i)
            contacts[i].telefon = QStringLiteral("0170 %1 %2").arg(round).arg(i);
    }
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

// One keystroke of the script, from the time it was due.
Keystroke typeStep(const SearchBox& keys, PaintProbe& probe, size_t s)
{
    const Step& step = KeystrokeScript::steps()[s];
    if (KeystrokeScript::prepare(keys, step))
        ProgramWindows::settle(20);
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(PauseMs);
    waitUntil(due);
    probe.reset();
    KeystrokeScript::press(keys, step);
    const Clock::time_point handled = Clock::now();
    const bool painted = probe.waitUntilQuiet(QuietMs);
    if (keys.text() != step.after)
        throw std::runtime_error("the search box holds another text than the script's: " +
                                 KeystrokeScript::describe(step).toStdString());
    return {s, PaintProbe::msBetween(due, painted ? probe.lastPaintEnd() : handled)};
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

} // namespace

QString SyncKeystrokeMeasurement::description() const
{
    return QStringLiteral("the keystroke script in the main window's search box while F5 syncs "
                          "10,000 entries, every card changed on a local Radicale: each key from "
                          "when it was due until the grid's last repaint, the window's longest "
                          "pause, and the script with no sync; only with --only sync-keystrokes");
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
    const QList<Contact> contacts = GridContacts::all(generated);
    fillBook(storage, contacts, 0);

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
    const size_t steps = KeystrokeScript::steps().size();

    std::vector<Keystroke> quiet;
    for (size_t s = 0; s < steps; ++s)
        quiet.push_back(typeStep(keys, probe, s));

    std::vector<Keystroke> during;
    std::vector<double> syncMs;
    std::vector<double> pauses;
    for (int round = 1; round <= context.sampler().runs() + 1; ++round) {
        fillBook(storage, contacts, round);
        form.setStatusText(QString());
        SyncWatch watch(form);
        watch.start();
        QTest::keyClick(box, Qt::Key_F5);
        size_t s = 0;
        std::vector<Keystroke> typed;
        const Clock::time_point giveUp = Clock::now() + std::chrono::minutes(5);
        while (!watch.done()) {
            if (Clock::now() > giveUp)
                throw std::runtime_error("F5 did not sync within 5 minutes: " +
                                         form.statusText().toStdString());
            typed.push_back(typeStep(keys, probe, s));
            s = (s + 1) % steps;
        }
        // The script to its end, untimed, so that the box is empty again.
        for (; s != 0; s = (s + 1) % steps)
            typeStep(keys, probe, s);
        const QString expected = QStringLiteral("0170 %1 ").arg(round);
        for (int row = 1; row < form.grid().RowCount(); ++row) {
            if (!form.grid().Cells(2, row).startsWith(expected))
                throw std::runtime_error("after F5, row " + std::to_string(row) + " holds " +
                                         form.grid().Cells(2, row).toStdString());
        }
        context.addNote(
            QStringLiteral("sync-keystrokes, round %1%2: F5 until \"%3\" %4 ms, "
                           "longest pause %5 ms (ended %6 ms after F5), %7 keys typed "
                           "meanwhile, the slowest %8 ms (%9)")
                .arg(round)
                .arg(round == 1 ? QStringLiteral(" (warm-up)") : QString())
                .arg(form.statusText(), ResultTable::ms(watch.syncMs()),
                     ResultTable::ms(watch.longestPauseMs()),
                     ResultTable::ms(watch.longestPauseEndMs()))
                .arg(typed.size())
                .arg(ResultTable::ms(slowestOf(typed).ms), described(slowestOf(typed))));
        if (round == 1)
            continue;
        during.insert(during.end(), typed.begin(), typed.end());
        syncMs.push_back(watch.syncMs());
        pauses.push_back(watch.longestPauseMs());
    }

    const QString what = QStringLiteral("%1 cards changed on the server").arg(count);
    context.timings().addTiming(
        QStringLiteral("sync in the window, %1: F5 until the status line says it synced").arg(what),
        Sampler::median(syncMs));
    context.timings().addTiming(
        QStringLiteral("sync in the window, %1: the window's longest pause, slowest run").arg(what),
        *std::max_element(pauses.begin(), pauses.end()));
    context.timings().addTiming(
        QStringLiteral("keystroke while the window syncs, slowest of the %1 (%2)")
            .arg(during.size())
            .arg(described(slowestOf(during))),
        slowestOf(during).ms);
    context.timings().addTiming(
        QStringLiteral("keystroke while the window syncs, median of the %1").arg(during.size()),
        medianOf(during));
    context.timings().addTiming(QStringLiteral("keystroke with no sync, slowest of the %1 (%2)")
                                    .arg(quiet.size())
                                    .arg(described(slowestOf(quiet))),
                                slowestOf(quiet).ms);
    context.addNote(QStringLiteral("sync-keystrokes: each key comes %1 ms after the last repaint "
                                   "of the one before and counts from then until the grid's last "
                                   "paint before %2 ms without one (or until handled, where the "
                                   "grid did not paint); %3 entries in the window and the book")
                        .arg(PauseMs)
                        .arg(QuietMs)
                        .arg(count));
}
