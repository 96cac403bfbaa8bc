#pragma once

#include "AddressFile.h"
#include "FileVersion.h"
#include "LeftOut.h"

#include <QString>

#include <vector>

class AddressGrid;

// The German texts that warn before a save would change what the user typed.
class SaveReport final
{
public:
    // Names the first `shown` cells (entry, its name, the column) and why
    // they would change, then how many more there are.
    static QString lossyCells(const AddressGrid& grid,
                              const std::vector<AddressFile::LossyCell>& cells, int shown = 5);
    static QString failedLoad(const QString& fileName);
    // What the load left out of the table and a save would drop.
    static QString leftOut(const QString& fileName, const LeftOut& leftOut);
    // Another program changed (or created) the file since the start.
    static QString fileChanged(const QString& fileName, const FileVersion& now, bool existedAtLoad);
    static QString copySaved(const QString& fileName, const QString& copy);

    SaveReport() = delete;
};
