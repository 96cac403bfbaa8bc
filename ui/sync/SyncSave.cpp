#include "SyncSave.h"

#include "ClosingSave.h"
#include "FileVersion.h"
#include "LoadResult.h"
#include "MainWindow.h"

void SyncSave::run(MainWindow& window)
{
    const std::uint64_t digest = ClosingSave::write(window, window.loadResult().version);
    // The next save, and "Ja", compare the file with what this one wrote.
    FileVersion saved = FileVersion::onDisk(window.addressFile(), FileVersion());
    saved.setDigest(digest);
    window.savedAs(saved);
}
