#pragma once

#include "AddressFile.h"
#include "AddressGrid.h"
#include "LoadResult.h"
#include "SyncTracking.h"

#include <QString>

#include <functional>
#include <memory>

// Changes an address file as the window does between two syncs: loaded
// with its sync status, edited, and saved with "Ja", the status in step.
struct WindowEdit final
{
    static void apply(const QString& file, const std::function<void(AddressGrid&)>& edit)
    {
        AddressGrid grid;
        const LoadResult loaded = AddressFile::LoadStringGridFromFile(grid, file);
        const std::unique_ptr<SyncTracking> tracking = SyncTracking::afterLoad(grid, file, loaded);
        edit(grid);
        AddressFile::SaveStringGridToFile(grid, file, &loaded.version,
                                          [&](const AddressFile::Written& written) {
                                              if (tracking)
                                                  tracking->saving(grid, written.digest);
                                          });
        if (tracking)
            tracking->saved();
    }
};
