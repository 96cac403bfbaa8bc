// Loads the address file named by its argument, makes the suite's edits
// with a recovery record keeping them, and saves as "Ja" at closing does.
// The suite runs it with a shim that kills it part-way.
#include "AddressFile.h"
#include "AddressGrid.h"
#include "InterruptedSave.h"
#include "RecoveryRecord.h"

#include <QCoreApplication>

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
    AddressFile::SaveStringGridToFile(grid, file, &loaded.version,
                                      [&record](const AddressFile::Written& written) {
                                          record.saving(written.size, written.digest);
                                      });
    grid.setJournal(nullptr);
    record.discard();
    return 0;
}
