/*
 * Saves and loads grids in a temporary folder and judges the result from outside: by the code and
 * text of the error, the bytes of the file and the names left in the folder. Where the saving
 * process itself has to be restricted, by another user or a size limit, the save yields a plain
 * number, and the text is looked up from it afterwards.
 */
#include "AddressFile.h"
#include "AddressFileFixture.h"
#include "AddressGrid.h"
#include "ChildProcess.h"
#include "FileError.h"
#include "GridFixture.h"
#include "LockHolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The address file against the file system: missing files, bad paths,
// locks, refused and failing writes, links and permissions. Whatever fails,
// the old file stays as it was and no temporary file is left behind.

using namespace AddressFileFixture;

class TestAddressFileSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so mkdir and
    // link in the tests start from an empty folder.
    void init();

    void missingFileLeavesGridUntouched();
    void badPathsReportGermanErrors_data();
    void badPathsReportGermanErrors();
    void lockedFileIsRefusedWith32_data();
    void lockedFileIsRefusedWith32();
    void readOnlyFolderKeepsTheOldFile();
    void writeFailingPartWayKeepsTheOldFile();
    void symbolicLinkAndPermissionsSurviveASave();

private:
    // Replaced by init; destroying the old object removes its folder, which must be writable again
    // by then.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestAddressFileSystem::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("Ordalis.tamru");
}

void TestAddressFileSystem::missingFileLeavesGridUntouched()
{
    auto grid = GridFixture::make({{"", "Name"}, {"1", "Anna"}, {"2", "Bert"}});
    // A missing file is no error: the load returns without throwing and all three rows stay.
    AddressFile::LoadStringGridFromFile(*grid, m_path);
    QCOMPARE(grid->RowCount(), 3);
    QCOMPARE(grid->Cells(1, 2), QStringLiteral("Bert"));
}

void TestAddressFileSystem::badPathsReportGermanErrors_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("save into a missing folder")
        << "fehlt/Ordalis.tamru" << true << 3 << "Ungültiger Dateiname";
    QTest::newRow("save with a name too long")
        << QString(300, 'n') << true << 3 << "Ungültiger Dateiname";
    QTest::newRow("load a folder") << "Ordner" << false << 3 << "Ungültiger Dateiname";
    QTest::newRow("save over a folder") << "Ordner" << true << 3 << "Ungültiger Dateiname";
    QTest::newRow("load a symbolic link loop")
        << "Schleife" << false << 3 << "Ungültiger Dateiname";
    QTest::newRow("save over a symbolic link loop")
        << "Schleife" << true << 3 << "Ungültiger Dateiname";
    QTest::newRow("load through a looping folder")
        << "Schleife/Ordalis.tamru" << false << 3 << "Ungültiger Dateiname";
}

void TestAddressFileSystem::badPathsReportGermanErrors()
{
    QFETCH(QString, relative);
    QFETCH(bool, save);
    QFETCH(int, code);
    QFETCH(QString, text);
    QVERIFY(QDir(m_dir->path()).mkdir("Ordner"));
    // Schleife -> Kreis -> Schleife
    QVERIFY(QFile::link("Kreis", m_dir->filePath("Schleife")));
    // Both targets are relative and so resolved from the folder the links stand in; a link may be
    // made before its target exists.
    QVERIFY(QFile::link("Schleife", m_dir->filePath("Kreis")));
    const QString path = m_dir->filePath(relative);
    auto grid = GridFixture::make({Header, {"1", "Anna"}});
    try {
        if (save)
            AddressFile::SaveStringGridToFile(*grid, path);
        else
            AddressFile::LoadStringGridFromFile(*grid, path);
        QFAIL("no error");
    } catch (const FileError& error) {
        QCOMPARE(error.code(), code);
        QCOMPARE(error.text(), text);
    }
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{"Kreis", "Ordner", "Schleife"}));
}

// operation is in the terms of its kind: LOCK_EX or LOCK_SH for flock, F_WRLCK or F_RDLCK for
// fcntl. lockf has no shared form, hence the 0. exclusive tells the test whether loading must be
// refused as well as saving.
void TestAddressFileSystem::lockedFileIsRefusedWith32_data()
{
    QTest::addColumn<LockHolder::Kind>("kind");
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("exclusive");
    QTest::newRow("second copy writing") << LockHolder::Kind::Flock << LOCK_EX << true;
    QTest::newRow("second copy reading") << LockHolder::Kind::Flock << LOCK_SH << false;
    QTest::newRow("lockf") << LockHolder::Kind::Lockf << 0 << true;
    QTest::newRow("fcntl write lock") << LockHolder::Kind::Fcntl << int(F_WRLCK) << true;
    QTest::newRow("fcntl read lock") << LockHolder::Kind::Fcntl << int(F_RDLCK) << false;
}

void TestAddressFileSystem::lockedFileIsRefusedWith32()
{
    QFETCH(LockHolder::Kind, kind);
    QFETCH(int, operation);
    QFETCH(bool, exclusive);
    const QByteArray before = HeaderLine + "1|Anna|||||\r\n";
    writeAll(m_path, before);
    auto grid = GridFixture::make({Header, {"1", "Bert"}});

    {
        // The lock lasts as long as this block; the save after it can succeed only because holder
        // is gone.
        LockHolder holder(m_path, operation, kind);
        QVERIFY(holder.locked());

        try {
            AddressFile::SaveStringGridToFile(*grid, m_path);
            QFAIL("saved over a file another program holds");
        } catch (const FileError& error) {
            QCOMPARE(error.code(), 32);
            QCOMPARE(error.text(), QStringLiteral("E/A-Fehler 32"));
        }
        QCOMPARE(readAll(m_path), before);

        AddressGrid reader;
        // Saving is refused under either sort of lock, loading only under an exclusive one.
        if (exclusive) {
            QVERIFY_THROWS_EXCEPTION(FileError,
                                     AddressFile::LoadStringGridFromFile(reader, m_path));
        } else {
            AddressFile::LoadStringGridFromFile(reader, m_path); // readers share
            QCOMPARE(reader.Cells(1, 1), QStringLiteral("Anna"));
        }
    }
    AddressFile::SaveStringGridToFile(*grid, m_path);
    QCOMPARE(loaded(m_path)->Cells(1, 1), QStringLiteral("Bert"));
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{"Ordalis.tamru", "Ordalis.tamru.bak"}));
    QCOMPARE(readAll(m_path + ".bak"), before);
}

void TestAddressFileSystem::readOnlyFolderKeepsTheOldFile()
{
    const QByteArray before = HeaderLine + "1|Anna|||||\r\n";
    writeAll(m_path, before);
    // Without write permission no name can be added to the folder or replaced in it. Others may
    // read and search it because the save runs as another user, who could not reach the file
    // otherwise.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther));
    auto grid = GridFixture::make({Header, {"1", "Bert"}});
    // The change of user is kept to a child process, from which only a number comes back. 254
    // differs from the expected 5, so a failed change of user shows as a failed comparison.
    const int code = inChild([&] {
        // The super-user may write anywhere; run as a plain user instead.
        if (!becomePlainUser())
            return 254;
        return saveReturningCode(*grid, m_path);
    });
    // Before the comparisons, since a failing one leaves the function at once and the folder could
    // then not be removed.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(code, 5);
    QCOMPARE(FileError(code).text(), QStringLiteral("Dateizugriff verweigert"));
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});
}

void TestAddressFileSystem::writeFailingPartWayKeepsTheOldFile()
{
    const QByteArray before = HeaderLine + "1|Anna|||||\r\n";
    writeAll(m_path, before);
    auto grid = largeGrid();
    // The grid has to come out larger than the limit, or the save would succeed and not give 101.
    const int code = saveUnderFileSizeLimit(*grid, m_path);
    QCOMPARE(code, 101);
    QCOMPARE(FileError(code).text(), QStringLiteral("Zu wenig Speicherplatz"));
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"Ordalis.tamru"});
}

void TestAddressFileSystem::symbolicLinkAndPermissionsSurviveASave()
{
    QVERIFY(QDir(m_dir->path()).mkdir("echt"));
    const QString target = m_dir->filePath("echt/adressen.tamru");
    writeAll(target, HeaderLine);
    // Mode 0640 is neither the 0644 a new file gets under the common umask 022 nor the 0600 of a
    // private temporary file, so it has to be carried over.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(QFile::link(target, m_path));

    auto grid = GridFixture::make({Header, {"1", "Anna"}});
    AddressFile::SaveStringGridToFile(*grid, m_path);
    QVERIFY(QFileInfo(m_path).isSymLink());
    QCOMPARE(readAll(target), HeaderLine + "1|Anna|||||\r\n");
    // The mask drops 0x0700, the bits Qt reports for the user running the test. What must remain
    // is 0x4000 + 0x2000 + 0x0040 = 0x6040.
    QCOMPARE(QFile::permissions(target) & (0x7000 | 0x0070 | 0x0007),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // The backup stands beside the file itself, not beside the link.
    QCOMPARE(entriesOf(m_dir->filePath("echt")),
             (QStringList{"adressen.tamru", "adressen.tamru.bak"}));
    QCOMPARE(readAll(target + ".bak"), HeaderLine);
}

QTEST_GUILESS_MAIN(TestAddressFileSystem)
#include "tst_addressfilesystem.moc"
