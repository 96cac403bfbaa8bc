#include "SyncSave.h"

#include "AddressFile.h"
#include "FileHold.h"
#include "FileVersion.h"
#include "LoadResult.h"
#include "MainWindow.h"
#include "RecoveryRecord.h"
#include "SyncTracking.h"

void SyncSave::run(MainWindow& window)
{
    RecoveryRecord* const record = window.recoveryRecord();
    SyncTracking* const sync = window.syncTracking();
    const FileVersion allowed = window.loadResult().version;
    std::uint64_t digest = 0;
    AddressFile::SaveStringGridToFile(window.grid(), window.addressFile(), &allowed,
                                      [&](const AddressFile::Written& written) {
                                          digest = written.digest;
                                          if (record)
                                              record->saving(written.size, written.digest);
                                          if (sync)
                                              sync->saving(window.grid(), written.digest);
                                      });
    window.fileHold().renew();
    if (sync)
        sync->saved();
    // The next save, and "Ja", compare the file with what this one wrote.
    FileVersion saved = FileVersion::onDisk(window.addressFile(), FileVersion());
    saved.setDigest(digest);
    window.savedAs(saved);
}
