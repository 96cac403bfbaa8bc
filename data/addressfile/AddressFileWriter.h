#pragma once

#include "AddressFile.h"

#include <QString>

class AddressGrid;
class FileVersion;
class QDateTime;

// Writes every row of the grid into the address file: a complete new file
// that takes the old one's place in one step, or, for a file that must stay
// the very same file, into the file itself behind a synced copy of the new
// content. The previous version is kept either way. Throws FileError, and
// FileChanged when another version than `expected` stands there.
class AddressFileWriter final
{
public:
    AddressFileWriter() = delete;

    // `target` is free of symbolic links.
    static void save(const AddressGrid& grid, const QString& target, const FileVersion* expected,
                     const AddressFile::BeforeReplace& beforeReplace);
    // A new file beside `target` whose name says that it is a copy and
    // when it was made; never replaces anything. Returns its path.
    static QString saveCopy(const AddressGrid& grid, const QString& target, const QDateTime& now);
};
