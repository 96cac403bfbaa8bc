/*
 * Times the import of 10,000 vCards, both by calling the import steps in this process and by
 * running the program with --import. cardsFor() derives the cards from the book itself by fixed
 * arithmetic, so repeated runs over the same book get the same mix of known and new contacts.
 * inProcess() and asProcess() each give the sampler the work to time and a preparation that
 * restores the untouched book, which has to come before each import because importing changes it.
 * repeating() generates books with few distinct names and puts them through both.
 */
#include "ImportMeasurement.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "BenchContext.h"
#include "ContactExport.h"
#include "ContactImport.h"
#include "EntryGenerator.h"
#include "GridContacts.h"
#include "ImportPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

// Ten minutes, after which a child that has not finished counts as failed.
constexpr int ProcessTimeoutMs = 600000;

std::unique_ptr<AddressGrid> loaded(const QString& bookFile)
{
    auto grid = std::make_unique<AddressGrid>();
    AddressFile::LoadStringGridFromFile(*grid, bookFile);
    return grid;
}

void copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses an existing target, and asProcess() copies to the same path again for
    // each run.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString() + " for the import");
}

} // namespace

QString ImportMeasurement::description() const
{
    return QStringLiteral("10,000 vCards (half already in the book) read, checked for "
                          "duplicates and appended, in this process and as `Ordalis --import`, "
                          "also into a book whose 1,200 names repeat");
}

// Even cards are entries as they stand; odd ones keep the entry's other cells but take the name of
// a second entry. With 100,000 entries, card 1 is entry 7919 with the name of entry 104730 %
// 100000 = 4730, and card 2 is entry 15838 unchanged. An empty book yields no cards, which also
// keeps the modulo from dividing by zero.
QByteArray ImportMeasurement::cardsFor(const AddressGrid& book)
{
    const QList<Contact> entries = GridContacts::all(book);
    if (entries.isEmpty())
        return {};
    QList<Contact> cards;
    cards.reserve(Cards);
    for (int i = 0; i < Cards; ++i) {
        Contact contact = entries[(qsizetype(i) * 7919) % entries.size()];
        if (i % 2 == 1)
            contact.name = entries[(qsizetype(i) * 104729 + 1) % entries.size()].name;
        cards.append(std::move(contact));
    }
    return ContactExport::bytes(cards, ContactExport::Format::VCard30);
}

void ImportMeasurement::inProcess(BenchContext& context, const QString& bookFile,
                                  const QByteArray& cards, const QString& label)
{
    std::unique_ptr<AddressGrid> grid;
    qsizetype added = 0;
    qsizetype entries = 0;
    // The grid is null until the second function has loaded it, so that one must run before the
    // first, and again before each repetition, or the cards appended last time would be found as
    // duplicates.
    const double ms = context.sampler().medianOf(
        [&] {
            const ImportPlan plan = ImportPlan::fromSummaries(
                {ContactImport::fromBytes(cards, QStringLiteral("k.vcf"))},
                GridContacts::all(*grid));
            const QList<Contact> contacts = plan.contacts(false);
            GridContacts::append(*grid, contacts);
            added = contacts.size();
        },
        [&] {
            // Releasing the old grid first keeps two whole books from being in memory together.
            grid.reset();
            grid = loaded(bookFile);
            // Counted before the append, so the note gives the size of the book without the
            // imported cards. The first row is not counted as an entry.
            entries = grid->RowCount() - 1;
        });
    context.timings().addTiming(QStringLiteral("import 10,000 vCards, ") + label, ms);
    context.addNote(QStringLiteral("import, %1: %2 of %3 cards new, %4 entries in the book")
                        .arg(label)
                        .arg(added)
                        .arg(Cards)
                        .arg(entries));
}

void ImportMeasurement::asProcess(BenchContext& context, const QString& bookFile,
                                  const QByteArray& cards, const QString& label)
{
    // The program keeps its address file beside itself: a copy of it in a
    // folder of its own, which no other run of it uses.
    QTemporaryDir folder(QFileInfo(bookFile).absolutePath() + QStringLiteral("/import-XXXXXX"));
    if (!folder.isValid())
        throw std::runtime_error("cannot create a folder for the import");
    const QString program = folder.filePath(QStringLiteral("Ordalis"));
    copyFile(QStringLiteral(ORDALIS_PROGRAM), program);
    // Adds the owner's execute right to whatever rights the copy has, since it could not be
    // started without it.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    const QString cardsFile = folder.filePath(QStringLiteral("Kontakte.vcf"));
    QFile out(cardsFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(cards) != cards.size())
        throw std::runtime_error("cannot write the cards for the import");
    // Pushes out buffered bytes before the child opens the file; otherwise it could read a
    // truncated one.
    out.close();
    const QString addressFile = folder.filePath(QStringLiteral("Ordalis.tamru"));

    QByteArray report;
    const double ms = context.sampler().medianOf(
        [&] {
            QProcess child;
            child.start(program, {QStringLiteral("--import"), cardsFile});
            // A timeout, a crash and a nonzero exit code each end the measurement, so a failed
            // import never enters the median.
            if (!child.waitForFinished(ProcessTimeoutMs) ||
                child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                throw std::runtime_error("Ordalis --import failed: " +
                                         child.readAllStandardError().toStdString());
            report = child.readAllStandardOutput();
        },
        [&] {
            // The child changes the address file, so both it and any backup are reset to give each
            // run the same starting point.
            copyFile(bookFile, addressFile);
            QFile::remove(addressFile + QStringLiteral(".bak"));
        });
    context.timings().addTiming(
        QStringLiteral("import 10,000 vCards, %1, `Ordalis --import` process").arg(label), ms);
    // Trimming drops the final line break, which would otherwise leave an empty last line. The
    // section() call below keeps what precedes the first " in ", so a line like "5 added in 80 ms"
    // would become "5 added".
    const QList<QByteArray> lines = report.trimmed().split('\n');
    context.addNote(QStringLiteral("import process, %1, said: ").arg(label) +
                    QString::fromUtf8(lines.constLast()).section(QStringLiteral(" in "), 0, 0));
}

void ImportMeasurement::repeating(BenchContext& context, int firstNames, int lastNames)
{
    const QString label = QStringLiteral("%1 repeating names").arg(firstNames * lastNames);
    const QString book =
        context.scratchPath(QStringLiteral("names-%1.tamru").arg(firstNames * lastNames));
    {
        // The inner block frees the generated grid before anything is timed.
        AddressGrid grid;
        EntryGenerator(EntryGenerator::Seed, {firstNames, lastNames})
            .fill(grid, context.loadedGrid().RowCount() - 1);
        AddressFile::SaveStringGridToFile(grid, book);
    }
    QFile::remove(book + QStringLiteral(".bak"));
    // The cards come from the saved file read back, so they match what the measurements will load.
    const QByteArray cards = cardsFor(*loaded(book));
    inProcess(context, book, cards, label);
    asProcess(context, book, cards, label);
}

void ImportMeasurement::run(BenchContext& context)
{
    inProcess(context, context.filePath(), cardsFor(context.loadedGrid()),
              QStringLiteral("generated names"));
    repeating(context, 30, 40);
    repeating(context, 10, 12);
}
