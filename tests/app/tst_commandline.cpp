/*
 * Runs the built program as a child process and judges it from outside, by exit code, by what it
 * prints and by the bytes left on disk. Before each test or data row a fresh temporary folder
 * receives a copy of the program and a contact file to import; the test adds its own address file
 * and calls run(). The files are compared byte for byte, so line ends, character encoding and
 * entry numbers all count. A row's `_data` function supplies the arguments and the expected
 * outcome, and the test of the same name plays them through.
 */
#include "AddressFile.h"
#include "AddressGrid.h"
#include "FileHold.h"
#include "RecoveryLog.h"
#include "RecoveryRecord.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray HeaderLine = "|Name|Telefon|Adresse|Geburtstag|info|\r\n";
// The doubled backslashes put the four characters \r\n into the file as text, so Zoe's address
// with its line break stays on one line. The two entries use the numbers 1 and 2, which is why the
// tests expect the next imported contact as entry 3.
const QByteArray Book = HeaderLine + "1|Zoe|030|Weg 1\\r\\nBerlin|11.12.1980||\r\n"
                                     "2|Bert|||24.12.1980|Anna kennt ihn|\r\n";
// Zoe is in the book already (same name and number); Ute is new.
const QByteArray TwoCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoe\r\nTEL:030\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ute Öztürk\r\nTEL:089 1\r\n"
                            "BDAY:1990-05-06\r\nEND:VCARD\r\n";

// Result of one program run. An exitCode of -1 means that the program did not start, did not
// finish in time or crashed; the tests expect 0, 1 or 2, so -1 fails them.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Returns a marker instead of empty bytes when the file can't be opened, so that a comparison
// tells a missing file from an empty one. importWhileChangesWait() compares with this marker on
// purpose.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held. The file is closed on return, so a program started afterwards
// sees the whole content.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

constexpr qsizetype MiB = qsizetype(1) << 20;

// Files made at test time, large enough that keeping anything per line, or
// the whole file, fails under the memory limit below, small enough to be
// written and read in a second.
QByteArray hostileFile(const QString& kind)
{
    // 8 * 1048576 = 8388608 lines of two bytes each, 16 MiB in all. The expected message for this
    // kind repeats that line count.
    if (kind == u"one-byte lines")
        return QByteArray("a\n").repeated(8 * MiB);
    if (kind == u"empty lines")
        return QByteArray(32 * MiB, '\n');
    // The note is the card's third line, which the expected message names. TEL comes after it, so
    // the number in the result shows that reading went on behind the cut value.
    if (kind == u"huge note")
        return "BEGIN:VCARD\r\nFN:Anna\r\nNOTE:" + QByteArray(32 * MiB, 'x') +
               "\r\nTEL:030\r\nEND:VCARD\r\n";
    if (kind == u"no line break")
        return QByteArray(64 * MiB, 'x');
    if (kind == u"quote never closed")
        return "Name;Telefon;Adresse;Geburtstag;info\r\nAnna;\"" + QByteArray(32 * MiB, 'x');
    // Every other kind ends up here, "many cards" as well as a misspelt one. A million cards of
    // about 55 bytes make roughly 55 MB, and each is a valid contact with a name of its own, so
    // none can be dropped as unreadable or as a duplicate.
    QByteArray cards;
    for (int i = 0; i < 1'000'000; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + QByteArray::number(i) +
                 "\r\nEND:VCARD\r\n";
    return cards;
}

} // namespace

// The command line as scripts use it: the real program in a folder of its
// own, importing into and exporting from the address file beside it.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after every test function, and for tests with data
    // around every row, so no row sees files of another.
    void init();
    void cleanup();

    void importCreatesTheAddressFile();
    void importAddsOnlyNewContacts();
    void countsInTheSingular_data();
    void countsInTheSingular();
    void refusedLeavesTheFileAlone_data();
    void refusedLeavesTheFileAlone();
    void hostileFileUnderMemoryLimit_data();
    void hostileFileUnderMemoryLimit();
    void importWithoutRoomForItsCopyLeavesTheFile_data();
    void importWithoutRoomForItsCopyLeavesTheFile();
    void importWhileChangesWait_data();
    void importWhileChangesWait();
    void exportReadsBack_data();
    void exportReadsBack();
    void exportOntoWhatStandsThere_data();
    void exportOntoWhatStandsThere();
    void helpInGerman_data();
    void helpInGerman();

private:
    // `environment`: settings for this run, such as a preloaded shim's;
    // `addressSpace`: a limit on the process's memory, in bytes.
    Run run(const QStringList& arguments,
            const QList<std::pair<QString, QString>>& environment = {},
            qint64 addressSpace = 0) const;
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Owns the folder; replacing or resetting the pointer deletes it with its content. path() and
    // run() dereference it, so they work only between init() and cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QString m_addressFile;
};

// Leaves the address file out on purpose: a test that needs one writes it, and
// importCreatesTheAddressFile() depends on there being none.
void TestCommandLine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = path(u"Ordalis"_s);
    // The program is copied because the tests never pass it the address file's path; it finds the
    // file beside itself. QFile::copy() carries the permissions over, so the copy can be executed.
    QVERIFY(QFile::copy(QStringLiteral(ORDALIS_BINARY), m_program));
    m_addressFile = path(u"Ordalis.tamru"_s);
    QVERIFY(writeAll(path(u"zwei.vcf"_s), TwoCards));
}

void TestCommandLine::cleanup()
{
    m_dir.reset();
}

// Starts the copied program, waits up to 60 seconds and collects both output streams. The defaults
// in the declaration give a run without extra settings and without a memory limit.
Run TestCommandLine::run(const QStringList& arguments,
                         const QList<std::pair<QString, QString>>& settings,
                         qint64 addressSpace) const
{
    QProcess process;
    // The modifier runs in the child between fork and exec. The limit therefore survives into the
    // program but never applies to the test process, which itself builds files of many megabytes.
    if (addressSpace > 0) {
        process.setChildProcessModifier([addressSpace] {
            const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
            setrlimit(RLIMIT_AS, &limit);
        });
    }
    // Lets the tests name files without a folder, as in "zwei.vcf", and lets messages be compared
    // with that short name.
    process.setWorkingDirectory(m_dir->path());
    // Without a display, as a script on a server runs it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    // Inserted after the removals above, so a setting given by the caller wins over the inherited
    // environment.
    for (const auto& [name, value] : settings)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.start(m_program, arguments);
    Run result;
    // A program that hangs or doesn't start yields the untouched result with -1 and empty texts.
    // The QProcess destructor then kills a child that is still running.
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return result;
    // exitCode() means nothing after a crash, so a crash is mapped to -1 as well; the output read
    // so far is still returned.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestCommandLine::importCreatesTheAddressFile()
{
    const Run result = run({u"--import"_s, u"zwei.vcf"_s});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.contains(
                 u"„zwei.vcf“: 2 Kontakte gefunden, 2 neu, 0 bereits vorhanden, 0 übersprungen"_s),
             qPrintable(result.out));
    // Windows-1252 ("Ö" is D6, "ü" FC), the header without the sample entry.
    QCOMPARE(readAll(m_addressFile), HeaderLine + "1|Zoe|030||||\r\n"
                                                  "2|Ute \xD6zt\xFCrk|089 1||06.05.1990||\r\n");
}

void TestCommandLine::importAddsOnlyNewContacts()
{
    QVERIFY(writeAll(m_addressFile, Book));
    const Run result = run({u"--import"_s, u"zwei.vcf"_s});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.contains(u"2 Kontakte gefunden, 1 neu, 1 bereits vorhanden"_s),
             qPrintable(result.out));
    // The birthday 1990-05-06 from the card is stored as 06.05.1990. The hex escapes end where
    // they should because "z" and "r" are not hex digits; a letter from a to f right behind one
    // would be swallowed by it.
    QCOMPARE(readAll(m_addressFile), Book + "3|Ute \xD6zt\xFCrk|089 1||06.05.1990||\r\n");
    // Saved as "Ja" saves: the version before stays beside it.
    QCOMPARE(readAll(m_addressFile + u".bak"_s), Book);

    // The second import finds both contacts in the book, Ute through the first import, and so has
    // to leave the bytes as they are.
    QCOMPARE(run({u"--import"_s, u"zwei.vcf"_s}).exitCode, 0);
    QCOMPARE(readAll(m_addressFile), Book + "3|Ute \xD6zt\xFCrk|089 1||06.05.1990||\r\n");
}

// `said` lists pieces of text that must all occur in the output. The leading line break in one of
// them pins that sentence to the start of a line.
void TestCommandLine::countsInTheSingular_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("said");

    QTest::newRow("import of one card")
        << QStringList{u"--import"_s, u"eine.vcf"_s}
        << QStringList{u"„eine.vcf“: 1 Kontakt gefunden, 1 neu, 0 bereits vorhanden"_s,
                       u"\n1 Eintrag importiert in "_s};
    QTest::newRow("export of one entry")
        << QStringList{u"--export"_s, u"k.vcf"_s} << QStringList{u"1 Eintrag exportiert nach "_s};
}

void TestCommandLine::countsInTheSingular()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, said);

    // One entry in the book makes the export count 1, and one card in eine.vcf does the same for
    // the import. Both files are written for both rows, though each row needs only one.
    QVERIFY(writeAll(m_addressFile, HeaderLine + "1|Zoe|030||||\r\n"));
    QVERIFY(writeAll(path(u"eine.vcf"_s), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ute\r\nEND:VCARD\r\n"));
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    for (const QString& text : said)
        QVERIFY2(result.out.contains(text), qPrintable(result.out));
}

// The rows tell two kinds of failure apart: 1 when the files or the address file stand in the way,
// 2 when the command line itself can't be carried out, such as an unknown option, a missing input
// file or an unknown export type.
void TestCommandLine::refusedLeavesTheFileAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // The readable file comes first, so this row also proves that nothing of it is saved when a
    // later file is refused.
    QTest::newRow("not a contact file")
        << QStringList{u"--import"_s, u"zwei.vcf"_s, u"kaputt.csv"_s} << false << 1
        << u"„kaputt.csv“ ist keine Adressliste"_s;
    QTest::newRow("window holds the file") << QStringList{u"--import"_s, u"zwei.vcf"_s} << true << 1
                                           << u"Ordalis hat die Adressdatei gerade geöffnet"_s;
    QTest::newRow("no such file") << QStringList{u"--import"_s, u"fehlt.vcf"_s} << false << 2
                                  << u"Keine Datei: fehlt.vcf"_s;
    QTest::newRow("unknown option")
        << QStringList{u"--importieren"_s, u"zwei.vcf"_s} << false << 2 << u"Aufruf:"_s;
    QTest::newRow("export to an unknown type")
        << QStringList{u"--export"_s, u"liste.txt"_s} << false << 2 << u".vcf oder .csv"_s;
}

void TestCommandLine::refusedLeavesTheFileAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, windowOpen);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QVERIFY(writeAll(m_addressFile, Book));
    QVERIFY(writeAll(path(u"kaputt.csv"_s), "\x01\x02\x03"));
    // What an open window holds.
    std::unique_ptr<FileHold> window;
    // The hold is declared outside the block so that it lasts until the test returns, past the run
    // and the checks. isHeld() confirms it first; otherwise the refusal could not be put down to
    // it.
    if (windowOpen) {
        window = std::make_unique<FileHold>(m_addressFile);
        QVERIFY(FileHold::isHeld(m_addressFile));
    }
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // Empty standard output, an unchanged book and no .bak file together show that the refusal
    // came before any saving.
    QVERIFY(result.out.isEmpty());
    QCOMPARE(readAll(m_addressFile), Book);
    QVERIFY(!QFile::exists(m_addressFile + u".bak"_s));
}

// `added` is the beginning of the line expected after the book's two entries; empty means that the
// book must stay unchanged. That holds for exit code 0 too, when a file is read to its end without
// yielding a contact.
void TestCommandLine::hostileFileUnderMemoryLimit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("added");

    // Ten line numbers are spelled out and the rest is counted: 8388608 - 10 = 8388598.
    QTest::newRow("one-byte lines")
        << u"one-byte lines"_s << u"zeilen.vcf"_s << 0
        << u"Übersprungen: 8388608 unlesbare Zeilen (Zeile 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 und "
           u"8388598 weitere)"_s
        << QByteArray();
    QTest::newRow("empty lines") << u"empty lines"_s << u"leer.vcf"_s << 0
                                 << u"„leer.vcf“: 0 Kontakte gefunden"_s << QByteArray();
    QTest::newRow("a note of 32 MiB, cut")
        << u"huge note"_s << u"notiz.vcf"_s << 0 << u"Gekürzt: 1 Wert über 1 MB (Zeile 3)"_s
        << QByteArray("3|Anna|030|||");
    QTest::newRow("64 MiB without a line break")
        << u"no line break"_s << u"block.vcf"_s << 0 << u"1 unlesbare Zeile (Zeile 1)"_s
        << QByteArray();
    QTest::newRow("a CSV quote never closed")
        << u"quote never closed"_s << u"liste.csv"_s << 1
        << u"„liste.csv“ wird nicht importiert: Ein Feld ab Zeile 2 ist länger als 1 MB."_s
        << QByteArray();
    QTest::newRow("more contacts than the memory holds")
        << u"many cards"_s << u"viele.vcf"_s << 1
        << u"Ordalis: Zu wenig Arbeitsspeicher, um „viele.vcf“ zu lesen.\nDie Adressdatei "
           u"bleibt unverändert."_s
        << QByteArray();
}

void TestCommandLine::hostileFileUnderMemoryLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves far more address space than the limit allows");
#endif
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QByteArray, added);

    QVERIFY(writeAll(m_addressFile, Book));
    // Built and written by the test process before the limited child starts, so the limit weighs
    // only on the reading.
    QVERIFY(writeAll(path(fileName), hostileFile(kind)));
    // The program itself takes about 100 MB of addresses.
    const Run result = run({u"--import"_s, fileName}, {}, qint64(200) * MiB);
    QCOMPARE(result.exitCode, exitCode);
    // Reports of a finished import go to standard output, refusals to standard error.
    QVERIFY2((exitCode == 0 ? result.out : result.err).contains(message),
             qPrintable(result.out + result.err));
    const QByteArray book = readAll(m_addressFile);
    if (added.isEmpty()) {
        QCOMPARE(book, Book);
    } else {
        // Only the beginning is compared because the cut note follows on the same line. The book
        // and the other fields contain no "x", so the count below measures the note alone: 1048576
        // - 5 = 1048571.
        QVERIFY(book.startsWith(QByteArray(Book + added)));
        // The note up to the limit: its line holds "NOTE:" and the rest.
        QCOMPARE(book.count('x'), MiB - 5);
    }
}

// Both error numbers have to lead to the same message and to an untouched book.
void TestCommandLine::importWithoutRoomForItsCopyLeavesTheFile_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("killHalfWay");
    QTest::newRow("disk full") << ENOSPC << false;
    QTest::newRow("quota, a kill waiting half-way through the file") << EDQUOT << true;
}

// A book with a second name is written in place, behind a synced copy; where
// the copy finds no room, --import stops before the book's first byte.
void TestCommandLine::importWithoutRoomForItsCopyLeavesTheFile()
{
    QFETCH(int, error);
    QFETCH(bool, killHalfWay);
    QVERIFY(writeAll(m_addressFile, Book));
    // A hard link gives the book its second name. Both names lead to the same file, which
    // replacing the file through a rename would break apart.
    QCOMPARE(::link(QFile::encodeName(m_addressFile).constData(),
                    QFile::encodeName(path(u"Zweitname.tamru"_s)).constData()),
             0);
    // The preloaded shim reads the ORDALIS_ variables. The name pattern aims the failure at the
    // temporary copy, not at the book. An AddressSanitizer build would refuse to start with a
    // library loaded ahead of its runtime, hence the switched-off order check, appended so that
    // options already set remain.
    QList<std::pair<QString, QString>> settings{
        {u"LD_PRELOAD"_s, QStringLiteral(ORDALIS_KILL_SHIM)},
        {u"ASAN_OPTIONS"_s, qEnvironmentVariable("ASAN_OPTIONS") + u":verify_asan_link_order=0"_s},
        {u"ORDALIS_FAIL_FILE"_s, path(u".Ordalis.tamru.inplace-*"_s)},
        {u"ORDALIS_FAIL_ERRNO"_s, QString::number(error)}};
    // The kill is set on the book itself, at half its size in bytes. Exit code 1 below, instead of
    // the -1 that run() gives for a killed process, shows that the writing never got there.
    if (killHalfWay)
        settings += {{u"ORDALIS_KILL_FILE"_s, m_addressFile},
                     {u"ORDALIS_KILL_AFTER_BYTES"_s, QString::number(Book.size() / 2)}};
    const Run result = run({u"--import"_s, u"zwei.vcf"_s}, settings);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, u"Ordalis: Zu wenig Speicherplatz\n"_s);
    QCOMPARE(readAll(m_addressFile), Book);
    QCOMPARE(readAll(path(u"Zweitname.tamru"_s)), Book);
    // Nothing half-done is left for a later start to find.
    QCOMPARE(QDir(m_dir->path()).entryList({u".Ordalis.tamru.inplace-*"_s}, QDir::Hidden).size(),
             0);

    // With room again, the import goes through, into the very same file.
    QCOMPARE(run({u"--import"_s, u"zwei.vcf"_s}).exitCode, 0);
    // Read through the second name: had the import put a new file in the book's place, this name
    // would still show the old content.
    QCOMPARE(readAll(path(u"Zweitname.tamru"_s)),
             Book + "3|Ute \xD6zt\xFCrk|089 1||06.05.1990||\r\n");
}

void TestCommandLine::importWhileChangesWait_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("changed"); // else only the record's first line
    QTest::addColumn<bool>("imports");

    QTest::newRow("refused") << QStringList{u"--import"_s, u"zwei.vcf"_s} << true << false;
    QTest::newRow("--ignore-recovery goes on")
        << QStringList{u"--import"_s, u"--ignore-recovery"_s, u"zwei.vcf"_s} << true << true;
    QTest::newRow("--ignore-recovery after the files")
        << QStringList{u"--import"_s, u"zwei.vcf"_s, u"--ignore-recovery"_s} << true << true;
    QTest::newRow("a record without a change is no reason")
        << QStringList{u"--import"_s, u"zwei.vcf"_s} << false << true;
}

// A window killed with unsaved changes leaves its record; they fit only the
// book as it is. --import does not save over it unasked, and never touches
// the record: the next start still offers the changes.
void TestCommandLine::importWhileChangesWait()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, changed);
    QFETCH(bool, imports);
    QVERIFY(writeAll(m_addressFile, Book));
    // This name serves only the row without a change, where the test writes the record by hand.
    // Otherwise RecoveryRecord chooses the name, which is picked up below.
    QString record = path(u".Ordalis.tamru.recovery-leer00"_s);
    AddressGrid grid;
    // Taken from the file just written, because a record belongs to one particular version of the
    // book. Writing the book again after this line could part the two.
    const FileVersion version = AddressFile::LoadStringGridFromFile(grid, m_addressFile).version;
    if (changed) {
        // Makes the record through the program's own classes: while the journal is attached, the
        // edit goes into the record and not into the book. The journal is detached before `left`
        // goes out of scope, since the grid outlives it, and flush() comes before the path is read
        // and the record compared.
        RecoveryRecord left(m_addressFile, version);
        grid.setJournal(&left);
        grid.setCells(2, 2, u"0171 neu"_s);
        grid.setJournal(nullptr);
        left.flush();
        record = left.path();
    } else {
        QVERIFY(writeAll(record, RecoveryLog::header(version)));
    }
    const QByteArray recorded = readAll(record);

    const Run result = run(arguments);
    QCOMPARE(result.exitCode, imports ? 0 : 1);
    if (!imports) {
        QVERIFY2(result.err.startsWith(
                     u"Ordalis: Ordalis wurde nicht ordnungsgemäß beendet und hat ungespeicherte "
                     u"Änderungen an der Adressdatei\n"_s +
                     m_addressFile),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(u"mit --ignore-recovery trotzdem fortfahren"_s),
                 qPrintable(result.err));
    }
    QCOMPARE(readAll(m_addressFile),
             imports ? Book + "3|Ute \xD6zt\xFCrk|089 1||06.05.1990||\r\n" : Book);
    // A record with a change must stay byte for byte the same, whether the import was refused or
    // went ahead. One that holds only its header is expected to be gone afterwards.
    QCOMPARE(readAll(record), changed ? recorded : QByteArray("<missing>"));
}

// `readBack` starts with the format the script is to read; what follows, such as the encoding, is
// passed on behind the file name. An empty `version` marks the CSV rows. The rows without options
// pin the defaults: vCard 3.0 and Windows-1252.
void TestCommandLine::exportReadsBack_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("readBack");
    QTest::addColumn<QString>("version");

    QTest::newRow("vCard 3.0") << QStringList{} << u"k.vcf"_s << QStringList{u"vobject"_s}
                               << u"3.0"_s;
    QTest::newRow("vCard 2.1") << QStringList{u"--vcard"_s, u"2.1"_s} << u"k.vcf"_s
                               << QStringList{u"vobject"_s} << u"2.1"_s;
    QTest::newRow("vCard 4.0") << QStringList{u"--vcard"_s, u"4.0"_s} << u"k.vcf"_s
                               << QStringList{u"vobject"_s} << u"4.0"_s;
    QTest::newRow("CSV") << QStringList{} << u"k.csv"_s << QStringList{u"csv"_s, u"cp1252"_s}
                         << QString();
    // Python's utf-8-sig drops a byte order mark if there is one, so it can't end up in the first
    // cell, which is compared with "Name".
    QTest::newRow("CSV UTF-8") << QStringList{u"--utf8"_s} << u"k.csv"_s
                               << QStringList{u"csv"_s, u"utf-8-sig"_s} << QString();
}

void TestCommandLine::exportReadsBack()
{
    QFETCH(QStringList, options);
    QFETCH(QString, file);
    QFETCH(QStringList, readBack);
    QFETCH(QString, version);

    // The third entry brings umlauts and an escaped separator: \| in the file stands for a plain |
    // in the value, so the info field must come back as "|Notiz".
    QVERIFY(writeAll(m_addressFile, Book + "3|J\xFCrgen M\xFC\xDFig|0170 1|||\\|Notiz|\r\n"));
    // The target exists already, so the export has to replace old content.
    QVERIFY(writeAll(path(file), "old"));
    const Run result = run(QStringList{u"--export"_s, file} + options);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.contains(u"3 Einträge exportiert"_s), qPrintable(result.out));

    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 QStringList{QStringLiteral(ORDALIS_READ_BACK), readBack[0], path(file)} +
                     readBack.mid(1));
    if (!python.waitForStarted())
        QSKIP("no python3");
    QVERIFY(python.waitForFinished(60000));
    // The script's exit code 77 means that it can't check here; its error output becomes the
    // reason for the skip. Any other code except 0 is a failure.
    if (python.exitCode() == 77)
        QSKIP(python.readAllStandardError().constData());
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QStringList names;
    // CSV comes back as an array of rows: the header and three entries make 4, so names are
    // collected from row 1 on, and row 3, column 4 is the info field of the last entry. The vCard
    // branch gets one object per card and no header.
    if (version.isEmpty()) {
        QCOMPARE(read.size(), 4);
        QCOMPARE(read[0].toArray()[0].toString(), u"Name"_s);
        for (qsizetype i = 1; i < read.size(); ++i)
            names.append(read[i].toArray()[0].toString());
        QCOMPARE(read[3].toArray()[4].toString(), u"|Notiz"_s);
    } else {
        for (const QJsonValue& card : read) {
            QCOMPARE(card[u"version"_s].toString(), version);
            names.append(card[u"fn"_s].toString());
            QVERIFY(!card[u"uid"_s].toString().isEmpty());
        }
    }
    // The order counts as well as the names. The four files counted below are the program, the
    // book, zwei.vcf and the export; a leftover temporary file, even a hidden one, would make
    // five.
    QCOMPARE(names, (QStringList{u"Zoe"_s, u"Bert"_s, u"Jürgen Müßig"_s}));
    // Only the finished file stands beside the book.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

void TestCommandLine::exportOntoWhatStandsThere_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("stands");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("a private file stays private")
        << u"k.vcf"_s << u"file 0600"_s << 0 << u"2 Einträge exportiert"_s;
    // Opening a pipe for writing blocks until someone reads from it. A program that tried would
    // run into the 60 seconds in run() and come back with -1 instead of 1.
    QTest::newRow("a pipe is refused, not waited on")
        << u"k.vcf"_s << u"pipe"_s << 1 << u"ist eine Pipe (FIFO)"_s;
    // The folder's name is known only at run time, so %1 stands in for it until the test replaces
    // it.
    QTest::newRow("a missing folder is named")
        << u"fehlt/k.vcf"_s << QString() << 1 << u"Der Ordner „%1/fehlt“ fehlt."_s;
}

void TestCommandLine::exportOntoWhatStandsThere()
{
    QFETCH(QString, target);
    QFETCH(QString, stands);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QVERIFY(writeAll(m_addressFile, Book));
    const QByteArray native = QFile::encodeName(path(target));
    if (stands == u"pipe")
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    if (stands == u"file 0600") {
        QVERIFY(writeAll(path(target), "old"));
        // Set explicitly because the mode of a newly created file depends on the umask.
        QCOMPARE(::chmod(native.constData(), 0600), 0);
    }
    const Run result = run({u"--export"_s, target});
    QCOMPARE(result.exitCode, exitCode);
    const QString& said = exitCode == 0 ? result.out : result.err;
    QVERIFY2(said.contains(QString(message).replace(u"%1"_s, m_dir->path())), qPrintable(said));
    struct stat info
    {};
    if (stands == u"file 0600") {
        QCOMPARE(::stat(native.constData(), &info), 0);
        // The mask removes the file type bits from st_mode and leaves the permissions with the
        // setuid, setgid and sticky bits.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QVERIFY(readAll(path(target)).startsWith("BEGIN:VCARD"));
    }
    if (stands == u"pipe") {
        // lstat() looks at the entry itself, so this shows that the pipe still stands there and no
        // regular file has taken its place.
        QCOMPARE(::lstat(native.constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    }
}

void TestCommandLine::helpInGerman_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("alone") << QStringList{u"--help"_s};
    // A desktop session restores the program with Qt's own options.
    QTest::newRow("among Qt's own options")
        << QStringList{u"-session"_s, u"10d2a7c4b1"_s, u"--help"_s, u"-reverse"_s};
}

// Runs without an address file, so help must not depend on one. The usage text belongs on standard
// output here, with nothing on standard error.
void TestCommandLine::helpInGerman()
{
    QFETCH(QStringList, arguments);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.startsWith(u"Aufruf:\n"_s));
    QVERIFY(result.out.contains(u"--import [--ignore-recovery] DATEI"_s));
    QVERIFY(result.out.contains(u"--export DATEI [--vcard 2.1|3.0|4.0] [--utf8]"_s));
    QVERIFY(result.err.isEmpty());
}

// The guiless main creates a QCoreApplication, so the test itself needs no display either. The moc
// file is included below because the class with Q_OBJECT is defined in this .cpp and not in a
// header.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
