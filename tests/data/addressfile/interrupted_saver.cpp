// Loads the address file named by its argument, makes the suite's edits
// with a recovery record keeping them, and saves as "Ja" at closing does.
// The suite runs it with a shim that kills it part-way, or that fails the
// writes of a side file. Set right before the save:
//
//   ORDALIS_SAVER_LEAVE_FREE  fills the file's disk until only this many
//                             bytes are free
//   ORDALIS_SAVER_FAIL_FILE   the shim's failing file (ORDALIS_FAIL_FILE)
//
// A save that fails prints its German text and ends with 3.
#include "AddressFile.h"
#include "AddressGrid.h"
#include "FileError.h"
#include "InterruptedSave.h"
#include "RecoveryRecord.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A file beside the address file that takes all room but `free` bytes.
bool fillDisk(const QString& file, long long free)
{
    const QByteArray filler = QFile::encodeName(QFileInfo(file).absolutePath() + "/Fuellung");
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct statvfs disk
    {};
    if (fd < 0 || ::fstatvfs(fd, &disk) != 0)
        return false;
    const long long room = static_cast<long long>(disk.f_bavail) * disk.f_frsize;
    const bool filled = room <= free || ::posix_fallocate(fd, 0, off_t(room - free)) == 0;
    ::close(fd);
    return filled;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    AddressGrid grid;
    const LoadResult loaded = AddressFile::LoadStringGridFromFile(grid, file);
    RecoveryRecord record(file, loaded.version);
    grid.setJournal(&record);
    InterruptedSave::edit(grid);
    record.flush();
    if (const char* free = std::getenv("ORDALIS_SAVER_LEAVE_FREE");
        free && !fillDisk(file, std::atoll(free)))
        return 4;
    if (const char* failing = std::getenv("ORDALIS_SAVER_FAIL_FILE"))
        ::setenv("ORDALIS_FAIL_FILE", failing, 1);
    try {
        AddressFile::SaveStringGridToFile(grid, file, &loaded.version,
                                          [&record](const AddressFile::Written& written) {
                                              record.saving(written.size, written.digest);
                                          });
    } catch (const FileError& error) {
        ::unsetenv("ORDALIS_FAIL_FILE");
        std::fputs(error.text().toUtf8().constData(), stderr);
        return 3;
    }
    grid.setJournal(nullptr);
    record.discard();
    return 0;
}
