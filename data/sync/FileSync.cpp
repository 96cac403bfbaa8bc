/*
 * Loads the address file into a grid, lets the engine sync that grid with the remote book, and
 * writes the file only when there is something to write. The tracking is created from the loaded
 * state before the engine runs and must hear how the run ended: unchanged when nothing was
 * written, or saving and then saved around the write.
 */
#include "FileSync.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "GridContacts.h"
#include "InPlaceCopy.h"
#include "SyncEngine.h"
#include "SyncQuestions.h"
#include "SyncTracking.h"
#include "UserError.h"

using namespace Qt::StringLiterals;

SyncSummary FileSync::run(const QString& addressFile, RemoteBook& remote, bool force)
{
    KeepBoth questions(force);
    return run(addressFile, remote, questions);
}

SyncSummary FileSync::run(const QString& addressFile, RemoteBook& remote, SyncQuestions& questions)
{
    AddressGrid grid;
    grid.setColCount(AddressFile::ColCountX);
    grid.setRowCount(1);
    LoadResult loaded;
    const bool exists = AddressFile::FileExists(addressFile);
    if (exists) {
        InPlaceCopy::finishInterrupted(addressFile);
        loaded = AddressFile::LoadStringGridFromFile(grid, addressFile);
        if (grid.RowCount() < 1)
            grid.setRowCount(1);
        // A save would drop it; without anyone to ask, nothing is saved.
        if (loaded.leftOut.any())
            throw UserError(u"Die Adressdatei enthält Text, den Ordalis nicht einlesen kann, "
                            u"und bleibt unverändert; abgeglichen wird nicht. Bitte im Fenster "
                            u"öffnen und speichern: "_s +
                            addressFile);
    } else {
        GridContacts::writeHeader(grid);
    }
    const std::unique_ptr<SyncTracking> tracking =
        SyncTracking::afterLoadOrThrow(grid, addressFile, loaded);
    if (!tracking)
        throw UserError(u"Für diese Adressdatei ist kein Abgleich eingerichtet: "_s + addressFile +
                        u"\nEinrichten mit: Ordalis --sync-setup URL BENUTZER"_s);

    // The generation tells whether the engine touched the grid. If it did not, an existing file is
    // left unwritten and only the tracking is updated.
    const quint64 before = grid.generation();
    const SyncSummary summary = SyncEngine::run(grid, *tracking, remote, questions);
    if (grid.generation() == before && exists) {
        tracking->unchanged(grid);
        return summary;
    }
    // Row 0 is the header, so fewer than two rows means no entries.
    if (grid.RowCount() < 2 && !exists)
        return summary; // nothing on either side: no file appears
    // The tracking gets the digest of the written bytes during the save. If the save throws,
    // saved() is not reached.
    AddressFile::SaveStringGridToFile(
        grid, addressFile, &loaded.version,
        [&](const AddressFile::Written& written) { tracking->saving(grid, written.digest); });
    tracking->saved();
    return summary;
}
