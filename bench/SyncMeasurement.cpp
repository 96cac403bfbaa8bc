/*
 * Times a first upload, a first download and a single change on each side, done by the real
 * program and by vdirsyncer against one local server, and sets the two side by side in the peers
 * table. The steps in run() need their order: the program's upload makes the book that both
 * downloads read, and the state each download ends in is where its single-change runs begin. Each
 * child process is run through once() or sampled(), which join its own times with the server's
 * from ServerClock. Output or a card count that does not fit throws and ends the measurement.
 */
#include "SyncMeasurement.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "BenchContext.h"
#include "CardPatch.h"
#include "ChildRun.h"
#include "EntryGenerator.h"
#include "GridContacts.h"
#include "KeyringSession.h"
#include "PhoneClient.h"
#include "ProgramFolder.h"
#include "RadicaleServer.h"
#include "VdirsyncerPeer.h"
#include "WindowEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// What the server says it spent answering, from its log since `from`
// (Radicale logs "... response status for '...' in 0.141 seconds").
class ServerClock final
{
public:
    // Holds a reference, so the server must outlive the clock.
    explicit ServerClock(const RadicaleServer& server)
        : m_server(server)
    {}
    // Remembers the log's present length, so that answers logged earlier, such as those to the
    // phone's edits in a preparation, stay out of the sum.
    void start() { m_from = QFileInfo(m_server.logFile()).size(); }
    double seconds() const
    {
        static const QRegularExpression answered(QStringLiteral("in (\\d+\\.\\d+) seconds"));
        // The offset counts bytes, so the log is cut before it is decoded; in the decoded string a
        // character of several bytes would shift it.
        const QString log = QString::fromUtf8(readAll(m_server.logFile()).sliced(m_from));
        double total = 0;
        // Adds up every answer logged since start(), whichever client asked: two lines with 0.141
        // and 0.020 seconds give 0.161.
        for (const QRegularExpressionMatch& match : answered.globalMatch(log))
            total += match.captured(1).toDouble();
        return total;
    }

private:
    const RadicaleServer& m_server;
    qint64 m_from = 0;
};

// A figure with the processor time of the client and the server's time.
struct Figure
{
    double ms = 0;
    double clientSeconds = 0;
    double serverSeconds = 0;
};

QString described(const QString& who, const QString& work, const Figure& figure)
{
    return QStringLiteral("sync, %1, %2: %3 ms, its processor time %4 s, Radicale's answers %5 s")
        .arg(who, work, ResultTable::ms(figure.ms), QString::number(figure.clientSeconds, 'f', 2),
             QString::number(figure.serverSeconds, 'f', 2));
}

// Times `work` as the sampler does; each run's client and server seconds
// are kept, and the figure is the run of the median time.
Figure sampled(const BenchContext& context, ServerClock& clock,
               const std::function<ChildRun()>& work, const std::function<void()>& prepare)
{
    std::vector<Figure> figures;
    // The sampler only sets the order of preparation, warm-up and timed runs here. Its own times
    // are dropped, because the figure uses the time ChildRun reports, which leaves out the reading
    // of the log and the checks of the output.
    context.sampler().measure(
        [&] {
            clock.start();
            const ChildRun run = work();
            figures.push_back({run.ms, run.cpuSeconds, clock.seconds()});
        },
        prepare);
    // The warm-up is the first.
    figures.erase(figures.begin());
    std::sort(figures.begin(), figures.end(),
              [](const Figure& a, const Figure& b) { return a.ms < b.ms; });
    // Taking a whole run keeps its three numbers together, where separate medians could mix
    // different runs. Of five runs this is the third fastest, of four also the third, with no
    // averaging of the middle two.
    return figures[figures.size() / 2];
}

// For a first upload, which fills its book and so cannot be repeated without a new empty one: no
// warm-up and no median.
Figure once(ServerClock& clock, const std::function<ChildRun()>& work)
{
    clock.start();
    const ChildRun run = work();
    return {run.ms, run.cpuSeconds, clock.seconds()};
}

// Guards the figures: a sync that stopped early or found nothing to do would otherwise count as a
// fast one.
void expect(const QString& out, const QString& text)
{
    if (!out.contains(text))
        throw std::runtime_error("Ordalis --sync said " + out.toStdString() + ", not " +
                                 text.toStdString());
}

// One entry's number changed as the window changes it and saves with "Ja":
// the status in step.
void changeHere(const QString& file, int row, const QString& telefon)
{
    WindowEdit::apply(file, [&](AddressGrid& grid) { grid.setCells(2, row, telefon); });
}

// The phone's edit of a card: a note added.
void changeOnServer(PhoneClient& phone, const QString& href, int run)
{
    // The replacement puts END:VCARD back behind the new line, so the card stays complete. The
    // run's number makes each note a new text, so the card really changes even if it was edited
    // before.
    if (!phone
             .edit(href, QStringLiteral("END:VCARD"),
                   QStringLiteral("NOTE:Am Telefon geändert %1\r\nEND:VCARD").arg(run))
             .ok())
        throw std::runtime_error("the phone could not edit " + href.toStdString());
}

} // namespace

QString SyncMeasurement::description() const
{
    return QStringLiteral("10,000 entries synced with a local Radicale by the real `Ordalis "
                          "--sync` (first up, first down, one change on each side) and by "
                          "vdirsyncer with a folder of .vcf files as the peer; only with --only "
                          "sync (it takes about an hour, mostly the server's)");
}

void SyncMeasurement::run(BenchContext& context)
{
    KeyringSession session;
    if (!session.isRunning())
        throw std::runtime_error("no keyring session: " + session.error().toStdString());
    RadicaleServer server;
    if (!server.start())
        throw std::runtime_error("Radicale: " + server.error().toStdString());
    ServerClock clock(server);
    QTemporaryDir work(QFileInfo(context.filePath()).absolutePath() +
                       QStringLiteral("/sync-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error("cannot create a folder for the sync");
    // The newline ends the password as the Enter key would in the set-up's prompt.
    const QString password = server.password() + u'\n';
    PhoneClient phone(server.url(), server.user(), server.password());

    // Fewer where the run asks for fewer (a quick trial).
    const int count = std::min(context.options().entries, Entries);
    AddressGrid generated;
    EntryGenerator().fill(generated, count);
    const QList<Contact> entries = GridContacts::all(generated);

    // Up: the file into an empty book, which the set-up makes.
    const ProgramFolder up(work.path(), QStringLiteral("hoch"), session);
    AddressFile::SaveStringGridToFile(generated, up.file());
    QFile::remove(up.file() + QStringLiteral(".bak"));
    up.run({QStringLiteral("--sync-setup"), server.url().toString(), server.user()}, password);
    // The set-up above was given the server's address without a book; this is the path of the book
    // it makes there, used below for the download, the phone and the peer.
    const QString bookPath = u'/' + server.user() + QStringLiteral("/ordalis/");
    const Figure ordalisUp = once(clock, [&] {
        ChildRun run = up.run({QStringLiteral("--sync")});
        expect(run.out, QStringLiteral("auf dem Server: %1 neu").arg(count));
        return run;
    });
    context.addNote(described(QStringLiteral("Ordalis"), QStringLiteral("first up"), ordalisUp));

    // Down: the book into a folder without a file.
    const ProgramFolder down(work.path(), QStringLiteral("runter"), session);
    down.run({QStringLiteral("--sync-setup"), server.url(bookPath).toString(), server.user()},
             password);
    // Taken after the set-up and before any sync, so that each download can start again from an
    // account that has synced nothing yet.
    const QByteArray setUp = readAll(down.status());
    const Figure ordalisDown = sampled(
        context, clock,
        [&] {
            ChildRun run = down.run({QStringLiteral("--sync")});
            expect(run.out, QStringLiteral("in der Adressdatei: %1 neu").arg(count));
            return run;
        },
        [&] {
            // Makes the next run a first download again: no address file, and the status without a
            // trace of the run before. Nothing is cleared after the last run, so the single-change
            // runs find a file in step with the book.
            QFile::remove(down.file());
            QFile::remove(down.file() + QStringLiteral(".bak"));
            writeAll(down.status(), setUp);
        });
    context.addNote(
        described(QStringLiteral("Ordalis"), QStringLiteral("first down"), ordalisDown));

    // One card changed on the server, one entry here, another each run.
    const QStringList hrefs = phone.list(bookPath).keys();
    // Goes on counting through vdirsyncer's runs below, so no note or number text is used twice.
    int round = 0;
    const Figure ordalisStep = sampled(
        context, clock,
        [&] {
            ChildRun run = down.run({QStringLiteral("--sync")});
            // Exactly one change in each direction is expected, which holds only if the two edits
            // of the preparation hit different entries.
            expect(run.out, QStringLiteral("in der Adressdatei: 0 neu, 1 geändert, 0 gelöscht"));
            expect(run.out, QStringLiteral("auf dem Server: 0 neu, 1 geändert, 0 gelöscht"));
            return run;
        },
        [&] {
            ++round;
            // 997 shares no factor with 10,000, so with that many cards none comes up twice within
            // 10,000 rounds: round 1 takes index 997, round 2 index 1994, round 11 index 967.
            const QString href = hrefs[(round * 997) % hrefs.size()];
            changeOnServer(phone, href, round);
            const QString there = CardPatch::read(phone.get(href)).name;
            // Data rows run from 1 to count, below the header in row 0. With 10,000 entries round
            // 1 gives row 7920 and round 2 row 5839.
            int row = 1 + (round * 7919) % count;
            AddressGrid grid;
            AddressFile::LoadStringGridFromFile(grid, down.file());
            // Steps past the entry the phone has just changed, and past others of the same name,
            // since only names are compared. The step wraps from row 10,000 to row 1 and never
            // lands on the header.
            while (grid.Cells(1, row) == there)
                row = row % count + 1;
            changeHere(down.file(), row, QStringLiteral("0171 %1").arg(round));
        });
    context.addNote(
        described(QStringLiteral("Ordalis"), QStringLiteral("one change each side"), ordalisStep));

    // The peer: the same entries as a folder of cards into an empty book,
    // and the book above into an empty folder.
    const QString peerBook = u'/' + server.user() + QStringLiteral("/peer/");
    if (!phone.makeBook(peerBook, QStringLiteral("Peer")).ok())
        throw std::runtime_error("cannot make the peer's book");
    const VdirsyncerPeer peer(work.filePath(QStringLiteral("vdirsyncer")), entries,
                              {server.url(peerBook), server.user(), server.password()},
                              {server.url(bookPath), server.user(), server.password()});
    // vdirsyncer must discover a pair before it can sync it; doing so here keeps that out of the
    // figures.
    peer.discover(QStringLiteral("hoch"));
    peer.discover(QStringLiteral("runter"));
    const Figure peerUp = once(clock, [&] { return peer.sync(QStringLiteral("hoch")); });
    context.addNote(described(QStringLiteral("vdirsyncer"), QStringLiteral("first up"), peerUp));
    // Forgetting comes before each run and not after the last, so the folder stays filled for the
    // single-change runs.
    const Figure peerDown = sampled(
        context, clock, [&] { return peer.sync(QStringLiteral("runter")); },
        [&] { peer.forget(QStringLiteral("runter")); });
    const qsizetype downloaded =
        QDir(peer.cards(QStringLiteral("runter"))).entryList(QDir::Files).size();
    // The phone's edits changed cards but added and removed none, so the book still holds count
    // cards, one file each.
    if (downloaded != count)
        throw std::runtime_error("vdirsyncer fetched " + std::to_string(downloaded) + " cards");
    context.addNote(
        described(QStringLiteral("vdirsyncer"), QStringLiteral("first down"), peerDown));
    const Figure peerStep = sampled(
        context, clock, [&] { return peer.sync(QStringLiteral("runter")); },
        [&] {
            ++round;
            const QString href = hrefs[(round * 997) % hrefs.size()];
            changeOnServer(phone, href, round);
            const QStringList files =
                QDir(peer.cards(QStringLiteral("runter"))).entryList(QDir::Files);
            QString name = files[(round * 7919) % files.size()];
            // The same card changed on both sides would be a conflict instead of one change each
            // way, so the next file is taken, with the index wrapping at the end.
            if (href.endsWith(u'/' + name))
                name = files[(round * 7919 + 1) % files.size()];
            const QString path = peer.cards(QStringLiteral("runter")) + u'/' + name;
            QByteArray card = readAll(path);
            card.replace("END:VCARD", QByteArray("NOTE:Hier geändert " + QByteArray::number(round) +
                                                 "\r\nEND:VCARD"));
            writeAll(path, card);
        });
    context.addNote(
        described(QStringLiteral("vdirsyncer"), QStringLiteral("one change each side"), peerStep));

    ResultTable& table = context.peers();
    // The ratio is the program's time over vdirsyncer's, so a value below 1 means the program was
    // faster: 500 ms against 1000 ms gives 0.5.
    const auto row = [&](const QString& what, const Figure& ours, const Figure& theirs) {
        table.addRow({what, ResultTable::ms(ours.ms), QStringLiteral("vdirsyncer"),
                      ResultTable::ms(theirs.ms), ResultTable::ratio(ours.ms / theirs.ms)});
    };
    row(QStringLiteral("sync %1: first up into an empty book (once)").arg(count), ordalisUp,
        peerUp);
    row(QStringLiteral("sync %1: first down into an empty file or folder").arg(count), ordalisDown,
        peerDown);
    row(QStringLiteral("sync %1: one change on the server, one here").arg(count), ordalisStep,
        peerStep);
}
