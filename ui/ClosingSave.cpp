#include "ClosingSave.h"

#include "AddressFile.h"
#include "Clock.h"
#include "FileChanged.h"
#include "FileHold.h"
#include "RecoveryRecord.h"
#include "SaveWarnings.h"
#include "Unit1.h"

bool ClosingSave::run(TForm1& form)
{
    const LoadResult& loaded = form.loadResult();
    // A file that could not be read has its own question; the version to
    // protect is the one on disk when the user agrees to overwrite it.
    FileVersion allowed =
        form.loadFailed() ? FileVersion::onDisk(form.DateiX, FileVersion()) : loaded.version;
    bool askedOnce = false;
    for (;;) {
        const FileVersion now = FileVersion::onDisk(form.DateiX, allowed);
        bool overwritesChange = false;
        if (allowed.replacedOnDisk(now)) {
            switch (SaveWarnings::fileChanged(form, now, allowed.exists())) {
            case SaveWarnings::ChangedAnswer::Back:
                return false;
            case SaveWarnings::ChangedAnswer::SaveCopy:
                if (!SaveWarnings::saveLossy(form))
                    return false;
                SaveWarnings::copySaved(
                    form, AddressFile::SaveCopy(form.grid(), form.DateiX, Clock::now()));
                return true;
            case SaveWarnings::ChangedAnswer::Overwrite:
                allowed = now;
                overwritesChange = true;
                break;
            }
        }
        if (!askedOnce) {
            askedOnce = true;
            if (form.loadFailed() && !SaveWarnings::overwriteUnread(form))
                return false;
            // What the load left out belongs to the version it read; a
            // changed file the user chose to overwrite is gone either way.
            if (!overwritesChange && !form.loadFailed() && loaded.leftOut.any() &&
                !SaveWarnings::overwriteLeftOut(form, loaded.leftOut))
                return false;
            if (!SaveWarnings::saveLossy(form))
                return false;
        }
        try {
            RecoveryRecord* const record = form.recoveryRecord();
            SyncTracking* const sync = form.syncTracking();
            AddressFile::SaveStringGridToFile(form.grid(), form.DateiX, &allowed,
                                              [&](const AddressFile::Written& written) {
                                                  if (record)
                                                      record->saving(written.size, written.digest);
                                                  if (sync)
                                                      sync->saving(form.grid(), written.digest);
                                              });
            // A save by rename put a new file at the path.
            form.fileHold().renew();
            if (sync)
                sync->saved();
            return true;
        } catch (const FileChanged&) {
            // Changed while the questions were open: ask again.
        }
    }
}
