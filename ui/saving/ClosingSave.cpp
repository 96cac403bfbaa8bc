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

bool ClosingSave::run(MainWindow& window)
{
    const LoadResult& loaded = window.loadResult();
    // A file that could not be read has its own question; the version to
    // protect is the one on disk when the user agrees to overwrite it.
    FileVersion allowed = window.loadFailed()
                              ? FileVersion::onDisk(window.addressFile(), FileVersion())
                              : loaded.version;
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
            if (window.loadFailed() && !SaveWarnings::overwriteUnread(window))
                return false;
            // What the load left out belongs to the version it read; a
            // changed file the user chose to overwrite is gone either way.
            if (!overwritesChange && !window.loadFailed() && loaded.leftOut.any() &&
                !SaveWarnings::overwriteLeftOut(window, loaded.leftOut))
                return false;
            if (!SaveWarnings::saveLossy(window))
                return false;
        }
        try {
            RecoveryRecord* const record = window.recoveryRecord();
            SyncTracking* const sync = window.syncTracking();
            AddressFile::SaveStringGridToFile(window.grid(), window.addressFile(), &allowed,
                                              [&](const AddressFile::Written& written) {
                                                  if (record)
                                                      record->saving(written.size, written.digest);
                                                  if (sync)
                                                      sync->saving(window.grid(), written.digest);
                                              });
            // A save by rename put a new file at the path.
            window.fileHold().renew();
            if (sync)
                sync->saved();
            return true;
        } catch (const FileChanged&) {
            // Changed while the questions were open: ask again.
        }
    }
}
