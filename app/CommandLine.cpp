/*
 * Turns the program's arguments into one mode and, for the modes other than the window, does the
 * work without a display. Construction strips Qt's options, lets the first remaining argument
 * choose the mode and checks the rest; a failed check ends in Mode::Wrong with a message to show.
 * run() then acts on what was stored: import and export load the address file into a grid, work on
 * its contacts and print a report, while sync arguments go to SyncCommand. Failures travel as
 * exceptions up to run(), which turns them into a line on standard error and an exit code.
 */
#include "CommandLine.h"

#include "AddressFile.h"
#include "AddressFileLocation.h"
#include "AddressGrid.h"
#include "ContactCounts.h"
#include "FileHold.h"
#include "GridContacts.h"
#include "ImportPlan.h"
#include "InPlaceCopy.h"
#include "QuotedName.h"
#include "RecoveryGuard.h"
#include "SyncCommand.h"
#include "SyncTracking.h"
#include "UserError.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Directories and missing paths fail here. A leading dash fails even where a file of that name
// exists, so such a file has to be given as ./-a.vcf.
bool existingFile(const QString& argument)
{
    const QFileInfo info(argument);
    return !argument.startsWith(u'-') && info.exists() && info.isFile();
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// The table as the window would show it, read from the file as it is on
// disk; a missing file gives the header row alone.
LoadResult loadTable(AddressGrid& grid, const QString& addressFile, bool mustExist)
{
    grid.setColCount(AddressFile::ColCountX);
    grid.setRowCount(1);
    if (!AddressFile::FileExists(addressFile)) {
        if (mustExist)
            throw UserError(u"Es gibt noch keine Adressdatei: "_s + addressFile);
        GridContacts::writeHeader(grid);
        return {};
    }
    // Has to come before the load, which then reads the file as this call leaves it.
    InPlaceCopy::finishInterrupted(addressFile);
    LoadResult loaded = AddressFile::LoadStringGridFromFile(grid, addressFile);
    if (grid.RowCount() < 1)
        grid.setRowCount(1);
    return loaded;
}

// For each file what it held and what was left out, from the plan's
// counts, as the window's question says it too.
QString filesReport(const ImportPlan& plan)
{
    QString report;
    for (const ImportPlan::File& file : plan.files()) {
        report += QuotedName::ofFile(file.summary.fileName) + u": "_s + ImportPlan::headline(file) +
                  u", "_s + QString::number(file.skipped()) + u" übersprungen\n"_s;
        const QStringList notes = ImportPlan::notes(file);
        for (const QString& line : notes)
            report += u"    "_s + line + u'\n';
    }
    return report;
}

// The refusals all come before any contact is added to the grid: a window holding the file,
// waiting changes, text the load left out, an import file with an error. Each of them throws, so
// no later step runs.
int importFiles(const QStringList& files, bool ignoreRecovery)
{
    const QString addressFile = AddressFileLocation::nextToExecutable();
    // The window would save its own table over the imported entries.
    if (FileHold::isHeld(addressFile))
        throw UserError(u"Ordalis hat die Adressdatei gerade geöffnet: "_s + addressFile +
                        u"\nBitte dort importieren (Strg+I) oder Ordalis zuerst schließen."_s);
    AddressGrid grid;
    const LoadResult loaded = loadTable(grid, addressFile, false);
    // Changes a killed window left are made on the file as it is; saving
    // over it first would leave them against a content that is gone.
    if (!ignoreRecovery)
        RecoveryGuard::refuseWhileChangesWait(addressFile, CommandLine::IgnoreRecovery);
    const std::unique_ptr<SyncTracking> sync = SyncTracking::afterLoad(grid, addressFile, loaded);
    // A save would drop what the load left out; without anyone to ask,
    // the file stays as it is.
    if (loaded.leftOut.any())
        throw UserError(u"Die Adressdatei enthält Text, den Ordalis nicht einlesen kann, und "
                        u"bleibt unverändert. Bitte im Fenster importieren: "_s +
                        addressFile);

    const ImportPlan plan = ImportPlan::fromFiles(files, GridContacts::all(grid));
    for (const ImportPlan::File& file : plan.files()) {
        // One bad file stops the whole import: with a.vcf readable and b.vcf not, neither file's
        // contacts are added.
        if (!file.error.isEmpty())
            throw UserError(file.error + u"\nDie Adressdatei bleibt unverändert."_s);
    }
    QString report = filesReport(plan);
    const QList<Contact> contacts = plan.contacts(false);
    // With no new contacts an existing file is not rewritten; a missing one is still created, from
    // the grid with its header row alone.
    if (!contacts.isEmpty() || !AddressFile::FileExists(addressFile)) {
        GridContacts::append(grid, contacts);
        AddressFile::SaveStringGridToFile(grid, addressFile, &loaded.version,
                                          [&](const AddressFile::Written& written) {
                                              // The save calls this with the digest of what it
                                              // wrote; saved() follows only once the save has
                                              // returned, so a save that throws never reaches it.
                                              // Both places test the pointer, as there may be no
                                              // sync to tell.
                                              if (sync)
                                                  sync->saving(grid, written.digest);
                                          });
        if (sync)
            sync->saved();
    }
    report += ContactCounts::imported(contacts.size()) + u" in "_s + addressFile + u'\n';
    print(stdout, report);
    return 0;
}

// Works from the file on disk and, unlike the import, does not ask whether a window holds it:
// edits not yet saved there are missing from the export.
int exportFile(const QString& target, ContactExport::Format format)
{
    const QString addressFile = AddressFileLocation::nextToExecutable();
    AddressGrid grid;
    const LoadResult loaded = loadTable(grid, addressFile, true);
    // The rows the sync knows carry their contacts' UIDs into the cards.
    const std::unique_ptr<SyncTracking> sync = SyncTracking::afterLoad(grid, addressFile, loaded);
    const QList<Contact> contacts = GridContacts::all(grid);
    ContactExport::writeFile(target, ContactExport::bytes(contacts, format));
    print(stdout, ContactCounts::exported(contacts.size()) + u" nach "_s +
                      QFileInfo(target).absoluteFilePath() + u'\n');
    return 0;
}

} // namespace

// The parser takes this same constant out of the arguments and importFiles() hands it to
// RecoveryGuard, so the option has one spelling in both places.
const QString CommandLine::IgnoreRecovery = u"--ignore-recovery"_s;

namespace {

// Qt's own options, which the application object takes: a desktop session
// restores the program with "-session <id>", and a user may pick a style.
// They are left for it, never taken for a file or a mistake.
QStringList withoutQtOptions(const QStringList& arguments)
{
    static const QStringList withValue{
        u"-session"_s,       u"-style"_s,      u"-stylesheet"_s,
        u"-platform"_s,      u"-display"_s,    u"-platformpluginpath"_s,
        u"-platformtheme"_s, u"-plugin"_s,     u"-name"_s,
        u"-title"_s,         u"-geometry"_s,   u"-qwindowgeometry"_s,
        u"-qwindowtitle"_s,  u"-qwindowicon"_s};
    // -sync with one dash is Qt's; the program's own --sync does not match it, since whole strings
    // are compared.
    static const QStringList alone{u"-reverse"_s, u"-widgetcount"_s, u"-nograb"_s, u"-dograb"_s,
                                   u"-sync"_s};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The argument after one of these is its value and is dropped with it: -session abc a.vcf
        // leaves a.vcf. Where the option comes last, the extra step just ends the loop.
        if (withValue.contains(arguments[i]))
            ++i;
        else if (!alone.contains(arguments[i]))
            kept.append(arguments[i]);
    }
    return kept;
}

} // namespace

// Only the first argument selects a mode, so in a.vcf --import the second is an unknown option. No
// arguments at all keep the defaults, and the window opens without files.
CommandLine::CommandLine(const QStringList& allArguments)
{
    const QStringList arguments = withoutQtOptions(allArguments);
    if (arguments.isEmpty())
        return;
    const QString& first = arguments.constFirst();
    if (first == u"--help" || first == u"-h") {
        m_mode = arguments.size() == 1 ? Mode::Help : Mode::Wrong;
        if (m_mode == Mode::Wrong)
            m_problem = u"--help steht allein."_s;
        return;
    }
    if (first == u"--export") {
        parseExport(arguments.mid(1));
        return;
    }
    if (SyncCommand::isSyncOption(first)) {
        // Built only to check the arguments. The arguments themselves are kept, and run() parses
        // them again into the command it carries out.
        const SyncCommand sync(arguments);
        if (!sync.problem().isEmpty()) {
            wrong(sync.problem());
            return;
        }
        m_mode = Mode::Sync;
        m_syncArguments = arguments;
        return;
    }
    const bool import = first == u"--import";
    QStringList files = import ? arguments.mid(1) : arguments;
    // Taken out wherever it stands and however often, before the list is tested for being empty:
    // --import --ignore-recovery alone is still refused. Without --import the option stays in the
    // list and is reported as unknown.
    if (import)
        m_ignoreRecovery = files.removeAll(IgnoreRecovery) > 0;
    if (import && files.isEmpty()) {
        wrong(u"--import braucht mindestens eine Datei."_s);
        return;
    }
    for (const QString& file : files) {
        if (file.startsWith(u'-') || !existingFile(file)) {
            wrong((file.startsWith(u'-') ? u"Unbekannte Option: "_s : u"Keine Datei: "_s) + file);
            return;
        }
    }
    m_mode = import ? Mode::Import : Mode::Window;
    m_files = files;
}

CommandLine CommandLine::fromArgv(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return CommandLine(arguments);
}

// Options and target may come in any order, and the last --vcard counts. The target sits in
// m_files while the rest is read, which is how a second one is noticed; wrong() clears it again.
void CommandLine::parseExport(const QStringList& arguments)
{
    QString version = u"3.0"_s;
    bool utf8 = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--vcard") {
            // Steps onto the value before testing that there is one, so the loop goes on behind
            // it: in --vcard 4.0 a.vcf the next argument is a.vcf.
            if (++i >= arguments.size())
                return wrong(u"--vcard braucht eine Version: 2.1, 3.0 oder 4.0."_s);
            version = arguments[i];
            if (version != u"2.1" && version != u"3.0" && version != u"4.0")
                return wrong(u"Unbekannte vCard-Version: "_s + version);
        } else if (argument == u"--utf8") {
            utf8 = true;
        } else if (argument.startsWith(u'-')) {
            return wrong(u"Unbekannte Option: "_s + argument);
        } else if (m_files.isEmpty()) {
            m_files.append(argument);
        } else {
            return wrong(u"--export schreibt genau eine Datei."_s);
        }
    }
    if (m_files.isEmpty())
        return wrong(u"--export braucht den Namen der Zieldatei."_s);
    // Only the part after the last dot counts, in upper or lower case: Liste.VCF gives vcf. A name
    // without a dot gives an empty suffix and is refused.
    const QString suffix = QFileInfo(m_files.constFirst()).suffix().toLower();
    if (suffix == u"csv") {
        m_format = utf8 ? ContactExport::Format::CsvUtf8 : ContactExport::Format::CsvWindows1252;
    } else if (suffix == u"vcf" || suffix == u"vcard") {
        // The version was checked above, so what is neither 2.1 nor 4.0 is 3.0, given or by
        // default.
        m_format = version == u"2.1"   ? ContactExport::Format::VCard21
                   : version == u"4.0" ? ContactExport::Format::VCard40
                                       : ContactExport::Format::VCard30;
    } else {
        return wrong(u"Die Zieldatei muss auf .vcf oder .csv enden: "_s + m_files.constFirst());
    }
    m_mode = Mode::Export;
}

void CommandLine::wrong(const QString& problem)
{
    m_mode = Mode::Wrong;
    m_problem = problem;
    m_files.clear();
}

QString CommandLine::usage()
{
    return u"Aufruf:\n"
           u"  Ordalis [DATEI …]\n"
           u"      öffnet das Fenster und importiert die vCard- oder CSV-Dateien\n"
           u"  Ordalis --import [--ignore-recovery] DATEI …\n"
           u"      fügt die neuen Kontakte der Dateien der Adressdatei neben dem Programm\n"
           u"      hinzu und speichert sie, ohne Fenster; warten noch ungespeicherte\n"
           u"      Änderungen eines abgebrochenen Ordalis, nur mit --ignore-recovery\n"
           u"  Ordalis --export DATEI [--vcard 2.1|3.0|4.0] [--utf8]\n"
           u"      schreibt alle Einträge in DATEI: .vcf als vCard (3.0, wenn nicht\n"
           u"      anders gewählt), .csv als CSV für Excel (Windows-1252, mit --utf8\n"
           u"      UTF-8)\n"
           u"%1"
           u"  Ordalis --help\n"
           u"      zeigt diese Hilfe\n"_s.arg(SyncCommand::usage());
}

// The exit code is 0 when the work is done, 1 when it failed and 2 when the arguments were not
// understood. Window has nothing to do here, as main() opens it itself.
int CommandLine::run(int argc, char* argv[]) const
{
    switch (m_mode) {
    case Mode::Window:
        return 0;
    case Mode::Help:
        print(stdout, usage());
        return 0;
    case Mode::Wrong:
        print(stderr, u"Ordalis: "_s + m_problem + u"\n\n"_s + usage());
        return 2;
    case Mode::Import:
    case Mode::Export:
    case Mode::Sync:
        break;
    }
    // Qt's event loops need an application object, and this kind needs no display. It keeps a
    // reference to argc, which must outlive it; the parameter does.
    const QCoreApplication app(argc, argv);
    try {
        if (m_mode == Mode::Sync)
            return SyncCommand(m_syncArguments).run(AddressFileLocation::nextToExecutable());
        return m_mode == Mode::Import ? importFiles(m_files, m_ignoreRecovery)
                                      : exportFile(m_files.constFirst(), m_format);
    } catch (const UserError& error) {
        print(stderr, u"Ordalis: "_s + error.text() + u'\n');
        return 1;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so this handler has to stand before the
        // general one, which would print what() instead.
        print(stderr, u"Ordalis: "_s + UserError::outOfMemory() + u'\n');
        return 1;
    } catch (const std::exception& error) {
        print(stderr, u"Ordalis: "_s + QString::fromLocal8Bit(error.what()) + u'\n');
        return 1;
    }
}
