/*
 * Drives the real program as a child process and checks what each call leaves in the address file,
 * the status file beside it and a folder of vCard files. A test starts in a fresh temporary
 * folder, lays out both sides, syncs, and compares exit code, output and files. Both sides are
 * turned into sorted text lines of the same form, so after a complete sync the two lists must be
 * equal. The changes for a second sync build on a first one, because they remove a card that the
 * first sync wrote. The kill test does the work once undisturbed to learn the expected result,
 * then repeats it in a new folder with a preloaded library that ends the process midway.
 */
#include "AddressFile.h"
#include "AddressGrid.h"
#include "CardPatch.h"
#include "ContentDigest.h"
#include "FileHold.h"
#include "GridContacts.h"
#include "SyncStatusFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The sync's command line as scripts use it: the real program beside its
// address file, syncing with a folder of vCard files, refused where it
// must be, and killed at every step of its work without a duplicate or a
// lost change afterwards.
class TestSyncCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void setUpSyncAndSwitchOff();
    void refusals_data();
    void refusals();
    void importKeepsTheStatusInStep();
    void killedWhileSyncing_data();
    void killedWhileSyncing();

private:
    struct Run
    {
        // Stays -1 when the program did not start, did not end in time or was killed; `killed`
        // tells the last case from the others.
        int exitCode = -1;
        bool killed = false;
        QString out;
        QString err;
    };
    // Each setting is written NAME=value and overrides what the child would otherwise inherit.
    Run run(const QStringList& arguments, const QStringList& environment = {}) const;
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void prepareBook();
    void changeBothSides();
    QStringList entries() const;
    QStringList cards() const;

    // Set between init() and cleanup(); path() dereferences it, so it cannot be used outside that
    // span.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QString m_file;
    QString m_book;
};

namespace {

const QByteArray HeaderLine = "|Name|Telefon|Adresse|Geburtstag|info|\r\n";

// A file that is absent reads as "<missing>", so comparing the bytes before and after a call also
// proves that an absent file stayed absent.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Only name and telephone are filled in. Two numbers share the one field, separated by a
// semicolon, as in "030 2; 0171 2".
QByteArray card(const QString& uid, const QString& name, const QString& telefon)
{
    return CardPatch::fresh({name, telefon, {}, {}, {}}, uid);
}

// One form for entries and cards alike, with empty fields kept: Anna becomes "Anna Alt|030 1|Weg
// 1||". Without the empty fields a value that slipped into a neighbouring column could go
// unnoticed.
QString text(const Contact& contact)
{
    return contact.name + u'|' + contact.telefon + u'|' + contact.adresse + u'|' +
           contact.geburtstag + u'|' + contact.info;
}

// Digests the whole file content, to find or compare the state that the status file keeps for
// exactly these bytes.
std::uint64_t digestOf(const QByteArray& bytes)
{
    ContentDigest digest;
    digest.add(bytes.constData(), size_t(bytes.size()));
    return digest.result();
}

} // namespace

void TestSyncCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = path(u"Ordalis"_s);
    QVERIFY(QFile::copy(QStringLiteral(ORDALIS_BINARY), m_program));
    m_file = path(u"Ordalis.tamru"_s);
    m_book = path(u"kontakte"_s);
    QVERIFY(QDir().mkpath(m_book));
    // Exists from the start, so that a test can list it afterwards and find it empty.
    QVERIFY(QDir().mkpath(path(u"state"_s)));
}

void TestSyncCommand::cleanup()
{
    m_dir.reset();
}

TestSyncCommand::Run TestSyncCommand::run(const QStringList& arguments,
                                          const QStringList& environment) const
{
    QProcess process;
    // Lets tests pass names relative to the test's folder, such as "neu.vcf" for --import.
    process.setWorkingDirectory(m_dir->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display to reach and no platform plugin chosen, the calls have to do their work
    // without a window.
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    // The state folder of this test alone.
    env.insert(u"XDG_STATE_HOME"_s, path(u"state"_s));
    // Splits at the first equals sign and keeps later ones in the value:
    // "ASAN_OPTIONS=:verify_asan_link_order=0" gives the name ASAN_OPTIONS and the value
    // ":verify_asan_link_order=0".
    for (const QString& setting : environment)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    process.setProcessEnvironment(env);
    process.start(m_program, arguments);
    Run result;
    if (!process.waitForStarted())
        return result;
    // The child meets the end of its standard input at once, so a read from it cannot wait for
    // someone to type.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return result;
    // On Unix, QProcess reports an end by signal as CrashExit; its exitCode() means nothing then,
    // hence the -1.
    result.killed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.killed ? -1 : process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Three entries here, two cards there, one of them the same person.
void TestSyncCommand::prepareBook()
{
    writeAll(m_file, HeaderLine + "1|Anna Alt|030 1|Weg 1|||\r\n"
                                  "2|Bert Berg|030 2||||\r\n"
                                  "3|Carla Christ|030 3||||\r\n");
    writeAll(m_book + u"/dora.vcf"_s, card(u"dora"_s, u"Dora Dorn"_s, u"040 4"_s));
    // The same name as entry 2 with one number more, so the first sync has to pair the two and
    // bring 0171 2 into the address file.
    writeAll(m_book + u"/bert.vcf"_s, card(u"bert"_s, u"Bert Berg"_s, u"030 2; 0171 2"_s));
    const Run setup = run({u"--sync-setup"_s, QUrl::fromLocalFile(m_book).toString(), u"anna"_s});
    QVERIFY2(setup.exitCode == 0, qPrintable(setup.err));
}

// What both sides do after a sync: two entries imported here (in step
// with the status, as every save of Ordalis is), one of them a person the
// phone adds too; a card edited, one added and one removed there.
void TestSyncCommand::changeBothSides()
{
    // Emil is the person the phone adds as well, under another uid and in lower case; Gerd exists
    // here alone and has to become a new card.
    writeAll(path(u"neu.vcf"_s), card(u"emil-neu"_s, u"Emil Ems"_s, u"089 5"_s) +
                                     card(u"gerd"_s, u"Gerd Gans"_s, u"0711 7"_s));
    const Run import = run({u"--import"_s, u"neu.vcf"_s});
    QVERIFY2(import.exitCode == 0, qPrintable(import.err));
    writeAll(m_book + u"/dora.vcf"_s, card(u"dora"_s, u"Dora Dorn"_s, u"040 44"_s));
    writeAll(m_book + u"/fritz.vcf"_s, card(u"fritz"_s, u"Fritz Fink"_s, u"069 6"_s));
    writeAll(m_book + u"/emil.vcf"_s, card(u"emil"_s, u"emil ems"_s, u"089 5; 0160 5"_s));
    // Carla's card was written by the first sync under a file name the test does not know, so it
    // is found by the name inside it. The list is complete before the loop starts, so removing a
    // file does not disturb it.
    for (const QString& name : QDir(m_book).entryList(QDir::Files)) {
        if (CardPatch::read(readAll(m_book + u'/' + name)).name == u"Carla Christ")
            QVERIFY(QFile::remove(m_book + u'/' + name));
    }
}

QStringList TestSyncCommand::entries() const
{
    AddressGrid grid;
    AddressFile::LoadStringGridFromFile(grid, m_file);
    QStringList list;
    for (const Contact& contact : GridContacts::all(grid))
        list.append(text(contact));
    // The order of the rows is not under test; sorting makes the list comparable with cards().
    list.sort();
    return list;
}

QStringList TestSyncCommand::cards() const
{
    QStringList list;
    // QDir::Files without QDir::Hidden passes over names that begin with a dot, so a half-written
    // ".ordalis-" file left by a kill does not count as a card.
    for (const QString& name : QDir(m_book).entryList(QDir::Files))
        list.append(text(CardPatch::read(readAll(m_book + u'/' + name))));
    list.sort();
    return list;
}

void TestSyncCommand::setUpSyncAndSwitchOff()
{
    prepareBook();
    const QString status = m_file + u".sync"_s;
    struct stat info
    {};
    QVERIFY(::stat(QFile::encodeName(status).constData(), &info) == 0);
    // The mask takes in the set-id and sticky bits too, so the mode must be exactly read and write
    // for the owner.
    QCOMPARE(info.st_mode & 07777, 0600u);

    const Run first = run({u"--sync"_s});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // Dora is new here and Bert gains a number; Anna and Carla are new there. Bert is the one
    // merged, and his card needs no change since it already had both numbers.
    QCOMPARE(first.out, u"Abgeglichen mit dem Adressbuch „kontakte“\n"
                        u"  in der Adressdatei: 1 neu, 1 geändert, 0 gelöscht\n"
                        u"  auf dem Server: 2 neu, 0 geändert, 0 gelöscht\n"
                        u"  1 Eintrag mit einem Kontakt des Servers zusammengeführt\n"_s);
    const QStringList synced{u"Anna Alt|030 1|Weg 1||"_s, u"Bert Berg|030 2; 0171 2|||"_s,
                             u"Carla Christ|030 3|||"_s, u"Dora Dorn|040 4|||"_s};
    QCOMPARE(entries(), synced);
    QCOMPARE(cards(), synced);
    // Saved as "Ja" saves it.
    QVERIFY(QFile::exists(m_file + u".bak"_s));
    QCOMPARE(info.st_mode & 07777, 0600u);

    changeBothSides();
    const Run second = run({u"--sync"_s});
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    // Fritz is new, Dora and Emil are changed, and Carla is deleted because her card went away. On
    // the other side Gerd is new and Emil's card is changed.
    QVERIFY2(second.out.contains(u"in der Adressdatei: 1 neu, 2 geändert, 1 gelöscht"_s),
             qPrintable(second.out));
    QVERIFY(second.out.contains(u"auf dem Server: 1 neu, 1 geändert, 0 gelöscht"_s));
    QVERIFY(second.out.contains(u"1 Eintrag mit einem Kontakt des Servers zusammengeführt"_s));
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between the macro's arguments. Emil keeps the spelling used here, and the server's spelling
    // is noted in the info field.
    QCOMPARE(entries(), (QStringList{u"Anna Alt|030 1|Weg 1||"_s, u"Bert Berg|030 2; 0171 2|||"_s,
                                     u"Dora Dorn|040 44|||"_s,
                                     u"Emil Ems|089 5; 0160 5|||Name laut Server: emil ems"_s,
                                     u"Fritz Fink|069 6|||"_s, u"Gerd Gans|0711 7|||"_s}));
    QCOMPARE(cards(), entries());

    const QByteArray file = readAll(m_file);
    const Run off = run({u"--sync-off"_s});
    QCOMPARE(off.exitCode, 0);
    QVERIFY(off.out.contains(u"entfernt"_s));
    QVERIFY(!QFile::exists(status));
    QCOMPARE(readAll(m_file), file);
    // Without an account, a sync refuses and nothing appears.
    const Run after = run({u"--sync"_s});
    QCOMPARE(after.exitCode, 1);
    QVERIFY(after.err.contains(u"kein Abgleich eingerichtet"_s));
    QVERIFY(!QFile::exists(status));
    // Hidden names are listed too, so nothing at all may be left in the state folder.
    QCOMPARE(
        QDir(path(u"state"_s)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
}

void TestSyncCommand::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Names what refusals() does to the folder before the call; an empty one leaves the synced
    // state as it is.
    QTest::addColumn<QString>("situation");
    // The rows expect 2 where the arguments themselves are malformed, and 1 where a well-formed
    // call cannot be carried out.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("a window holds the file") << QStringList{u"--sync"_s} << u"window"_s << 1
                                             << u"Ordalis hat die Adressdatei gerade geöffnet"_s;
    QTest::newRow("the status damaged")
        << QStringList{u"--sync"_s} << u"damaged"_s << 1 << u"ist beschädigt (Zeile 3)"_s;
    QTest::newRow("the book folder gone")
        << QStringList{u"--sync"_s} << u"no folder"_s << 1 << u"kontakte"_s;
    QTest::newRow("set up twice") << QStringList{u"--sync-setup"_s, u"file:///tmp"_s, u"anna"_s}
                                  << QString() << 1 << u"schon ein Abgleich eingerichtet"_s;
    QTest::newRow("no user") << QStringList{u"--sync-setup"_s, u"file:///tmp"_s} << QString() << 2
                             << u"braucht die Adresse des Servers und den Benutzernamen"_s;
    QTest::newRow("a fingerprint that is none")
        << QStringList{u"--sync-setup"_s, u"https://dav.example.org/"_s, u"anna"_s,
                       u"--trust-fingerprint"_s, u"ab:cd"_s}
        << QString() << 2 << u"64 Hexadezimalziffern"_s;
    // This row and the two after it switch the sync off first; with an account still set up, the
    // call could be refused for that reason instead of for its address.
    QTest::newRow("plain http to another computer")
        << QStringList{u"--sync-setup"_s, u"http://dav.example.org/"_s, u"anna"_s}
        << u"no account"_s << 1 << u"Unverschlüsselt (http://) nur zu diesem Rechner"_s;
    QTest::newRow("no address at all")
        << QStringList{u"--sync-setup"_s, u"kontakte"_s, u"anna"_s} << u"no account"_s << 1
        << u"Keine gültige Adresse eines Adressbuchs"_s;
    QTest::newRow("a folder that is none")
        << QStringList{u"--sync-setup"_s, u"file:///nicht/da"_s, u"anna"_s} << u"no account"_s << 1
        << u"/nicht/da"_s;
    QTest::newRow("an unknown word") << QStringList{u"--sync"_s, u"--schnell"_s} << QString() << 2
                                     << u"Unbekannte Angabe zu --sync: --schnell"_s;
    QTest::newRow("off with more")
        << QStringList{u"--sync-off"_s, u"x"_s} << QString() << 2 << u"--sync-off steht allein"_s;
}

void TestSyncCommand::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, situation);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    prepareBook();
    QCOMPARE(run({u"--sync"_s}).exitCode, 0);
    const QString status = m_file + u".sync"_s;
    if (situation == u"damaged") {
        QByteArray bytes = readAll(status);
        bytes.replace("\nstand ", "\nstand x");
        writeAll(status, bytes);
    }
    if (situation == u"no folder")
        QVERIFY(QDir(m_book).removeRecursively());
    if (situation == u"no account")
        QCOMPARE(run({u"--sync-off"_s}).exitCode, 0);
    // Declared outside the branch so that the hold lasts until the end of the test and is still
    // there while the program runs.
    std::unique_ptr<FileHold> window;
    if (situation == u"window") {
        window = std::make_unique<FileHold>(m_file);
        QVERIFY(FileHold::isHeld(m_file));
    }
    // Taken after the situation is set up, so the comparison below measures what the refused call
    // did and not the preparation.
    const QByteArray file = readAll(m_file);
    const QByteArray statusBytes = readAll(status);
    const QByteArray backup = readAll(m_file + u".bak"_s);

    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.err.startsWith(u"Ordalis: "_s));
    // A refusal speaks on standard error alone; a script reading the output gets nothing.
    QVERIFY(result.out.isEmpty());
    QCOMPARE(readAll(m_file), file);
    QCOMPARE(readAll(status), statusBytes);
    QCOMPARE(readAll(m_file + u".bak"_s), backup);
}

void TestSyncCommand::importKeepsTheStatusInStep()
{
    prepareBook();
    QCOMPARE(run({u"--sync"_s}).exitCode, 0);
    writeAll(path(u"neu.vcf"_s), card(u"neu"_s, u"Gerd Gans"_s, u"0711 7"_s));
    const Run import = run({u"--import"_s, u"neu.vcf"_s});
    QVERIFY2(import.exitCode == 0, qPrintable(import.err));
    // The status speaks of the file as the import left it.
    const std::optional<SyncStatus> status = SyncStatusFile::read(m_file);
    QVERIFY(status);
    // A finished save leaves a single state, the one for the file now in place; two appear while a
    // replacement is under way.
    QCOMPARE(status->states.size(), size_t(1));
    QCOMPARE(status->states[0].fileDigest, digestOf(readAll(m_file)));
    const Run sync = run({u"--sync"_s});
    QVERIFY2(sync.out.contains(u"auf dem Server: 1 neu, 0 geändert, 0 gelöscht"_s),
             qPrintable(sync.out));
    QCOMPARE(entries(), cards());
    // Four after the first sync, plus Gerd from the import.
    QCOMPARE(cards().size(), 5);
}

void TestSyncCommand::killedWhileSyncing_data()
{
    // Where the shim ends the sync: the file it watches (relative to the
    // test's folder; "*" at the end: every file starting so), and after how
    // many bytes written into it, or right after a rename onto it.
    QTest::addColumn<QString>("watched");
    // A number is a count of bytes; "rename", "status" and "second" are turned into shim settings
    // by killedWhileSyncing().
    QTest::addColumn<QString>("at");
    // What the kill leaves: the new file in place, states in the status,
    // new versions of the file or the status not yet in place.
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("states");
    QTest::addColumn<int>("unfinished");

    QTest::newRow("writing the first card")
        << u"kontakte/.ordalis-*"_s << u"10"_s << false << 1 << 0;
    QTest::newRow("writing the paired card")
        << u"kontakte/.ordalis-*"_s << u"second"_s << false << 1 << 0;
    QTest::newRow("the paired card put in place")
        << u"kontakte/*"_s << u"rename"_s << false << 1 << 0;
    QTest::newRow("writing the address file")
        << u".Ordalis.tamru.tmp-*"_s << u"20"_s << false << 1 << 1;
    // The pattern fits the new versions of both the address file and the status. The bytes are
    // counted across both, so the kill falls in the second one and two unfinished files remain.
    QTest::newRow("writing the status before the file")
        << u".Ordalis.tamru.tmp-*"_s << u"status"_s << false << 1 << 2;
    // The status goes into place before the file, holding a state for the old file and one for the
    // new. A kill between the two renames therefore still finds a state for whichever file is
    // there.
    QTest::newRow("the status written, the file not yet")
        << u"Ordalis.tamru.sync"_s << u"rename"_s << false << 2 << 1;
    QTest::newRow("the file replaced, the status not yet")
        << u"Ordalis.tamru"_s << u"rename"_s << true << 2 << 0;
}

void TestSyncCommand::killedWhileSyncing()
{
    QFETCH(QString, watched);
    QFETCH(QString, at);
    QFETCH(bool, replaced);
    QFETCH(int, states);
    QFETCH(int, unfinished);

    // The same work uninterrupted first: where the killed sync and the one
    // after it must end.
    prepareBook();
    QCOMPARE(run({u"--sync"_s}).exitCode, 0);
    changeBothSides();
    QCOMPARE(run({u"--sync"_s}).exitCode, 0);
    const QStringList expected = entries();
    QCOMPARE(cards(), expected);
    // Measured here because the kill point inside the status is given as a distance beyond the
    // whole new address file.
    const qsizetype newFileSize = readAll(m_file).size();
    // The sync's first write is the card of the entry new here alone.
    qsizetype firstCardSize = 0;
    for (const QString& name : QDir(m_book).entryList(QDir::Files)) {
        const QByteArray bytes = readAll(m_book + u'/' + name);
        if (CardPatch::read(bytes).name == u"Gerd Gans")
            firstCardSize = bytes.size();
    }
    QVERIFY(firstCardSize > 0);

    // Starts over in a new folder, so that the killed sync meets the same starting point as the
    // undisturbed one.
    cleanup();
    init();
    prepareBook();
    QCOMPARE(run({u"--sync"_s}).exitCode, 0);
    changeBothSides();
    const QByteArray oldFile = readAll(m_file);

    // The shim is loaded ahead of the sanitizer's runtime, which would refuse to start over that
    // order in a sanitized build. The setting is appended, so options already in the environment
    // stay in force.
    QStringList environment{u"LD_PRELOAD="_s + QStringLiteral(ORDALIS_KILL_SHIM),
                            u"ORDALIS_KILL_FILE="_s + path(watched),
                            u"ASAN_OPTIONS="_s + qEnvironmentVariable("ASAN_OPTIONS") +
                                u":verify_asan_link_order=0"_s};
    if (at == u"rename")
        environment.append(u"ORDALIS_KILL_AFTER_RENAME=1"_s);
    else if (at == u"status")
        environment.append(u"ORDALIS_KILL_AFTER_BYTES="_s + QString::number(newFileSize + 20));
    else if (at == u"second")
        environment.append(u"ORDALIS_KILL_AFTER_BYTES="_s + QString::number(firstCardSize + 10));
    else
        environment.append(u"ORDALIS_KILL_AFTER_BYTES="_s + at);
    const Run killed = run({u"--sync"_s}, environment);
    // Proves that the kill point was reached; a sync that ran through would make the checks below
    // meaningless.
    QVERIFY2(killed.killed, qPrintable(killed.out + killed.err));

    // The file whole, old or new, and the status holds the state for it:
    // the file before the sync was in step with it, and so is the new one.
    const QByteArray file = readAll(m_file);
    QCOMPARE(file == oldFile, !replaced);
    if (replaced)
        QCOMPARE(file.size(), newFileSize);
    const std::optional<SyncStatus> status = SyncStatusFile::read(m_file);
    QVERIFY(status);
    QCOMPARE(int(status->states.size()), states);
    // The lookup goes by the digest of the file as it stands, so it must succeed on either side of
    // the rename.
    QVERIFY(status->stateFor(digestOf(file)));
    QCOMPARE(QDir(m_dir->path())
                 .entryList({u".Ordalis.tamru.tmp-*"_s}, QDir::Files | QDir::Hidden)
                 .size(),
             unfinished);

    // Runs without the shim and must finish the interrupted work: the same lists as the
    // undisturbed run, with no person twice and no change missing.
    const Run again = run({u"--sync"_s});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(entries(), expected);
    QCOMPARE(cards(), expected);
}

QTEST_GUILESS_MAIN(TestSyncCommand)
#include "tst_synccommand.moc"
