#include "ClosingSave.h"

#include "AddressFile.h"
#include "Clock.h"
#include "FileChanged.h"
#include "FileHold.h"
#include "LoadResult.h"
#include "MainWindow.h"
#include "RecoveryRecord.h"
#include "SaveWarnings.h"
#include "SyncTracking.h"

namespace {

// The questions asked once, before the first write, each of which may go
// back: a file that could not be read, what the load left out, texts that
// would change.
bool mayWrite(MainWindow& window, bool overwritesChange)
{
    if (window.loadFailed() && !SaveWarnings::overwriteUnread(window))
        return false;
    // What the load left out belongs to the version it read; a changed file
    // the user chose to overwrite is gone either way.
    const LeftOut& leftOut = window.loadResult().leftOut;
    if (!overwritesChange && !window.loadFailed() && leftOut.any() &&
        !SaveWarnings::overwriteLeftOut(window, leftOut))
        return false;
    return SaveWarnings::saveLossy(window);
}

} // namespace

bool ClosingSave::run(MainWindow& window)
{
    // A file that could not be read has its own question; the version to
    // protect is the one on disk when the user agrees to overwrite it.
    FileVersion allowed = window.loadFailed()
                              ? FileVersion::onDisk(window.addressFile(), FileVersion())
                              : window.loadResult().version;
    bool askedOnce = false;
    for (;;) {
        const FileVersion now = FileVersion::onDisk(window.addressFile(), allowed);
        bool overwritesChange = false;
        if (allowed.replacedOnDisk(now)) {
            switch (SaveWarnings::fileChanged(window, now, allowed.exists())) {
            case SaveWarnings::ChangedAnswer::Back:
                return false;
            case SaveWarnings::ChangedAnswer::SaveCopy:
                if (!SaveWarnings::saveLossy(window))
                    return false;
                SaveWarnings::copySaved(
                    window,
                    AddressFile::SaveCopy(window.grid(), window.addressFile(), Clock::now()));
                return true;
            case SaveWarnings::ChangedAnswer::Overwrite:
                allowed = now;
                overwritesChange = true;
                break;
            }
        }
        if (!askedOnce) {
            askedOnce = true;
            if (!mayWrite(window, overwritesChange))
                return false;
        }
        try {
            write(window, allowed);
            return true;
        } catch (const FileChanged&) {
            // Changed while the questions were open: ask again.
        }
    }
}

std::uint64_t ClosingSave::write(MainWindow& window, const FileVersion& allowed)
{
    RecoveryRecord* const record = window.recoveryRecord();
    SyncTracking* const sync = window.syncTracking();
    std::uint64_t digest = 0;
    AddressFile::SaveStringGridToFile(window.grid(), window.addressFile(), &allowed,
                                      [&](const AddressFile::Written& written) {
                                          digest = written.digest;
                                          if (record)
                                              record->saving(written.size, written.digest);
                                          if (sync)
                                              sync->saving(window.grid(), written.digest);
                                      });
    // A save by rename put a new file at the path.
    window.fileHold().renew();
    if (sync)
        sync->saved();
    return digest;
}
