#pragma once

#include "LoadResult.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class AddressGrid;
class QDateTime;

// The address file: one line per grid row, each cell followed by "|", with
// "|", CR and LF escaped by a backslash, in Windows-1252, CR LF line ends.
class AddressFile final
{
public:
    static constexpr int RowCountX = 2;
    static constexpr int ColCountX = 6;

    // A cell whose text would come back altered from a save and a load.
    struct LossyCell
    {
        enum Reason
        {
            Character,
            Backslash
        };
        int col;
        int row;
        Reason reason;
    };

    // Whether there is a file to load: something stands at the name, or
    // the name leads round a circle of symbolic links (which the load then
    // reports). A link to nothing is no file yet.
    static bool FileExists(const QString& fileName);

    // Fills the grid from the file; a missing file leaves it untouched and
    // gives an absent version. Only a regular file is read, without
    // waiting for it and no further than the size it had when opened.
    // Throws FileError; rows read before an error stay in the grid.
    static LoadResult LoadStringGridFromFile(AddressGrid& grid, const QString& fileName);
    // The same, reading `readChunkBytes` at a time; small chunks let tests
    // cut lines, line ends and escapes at every place.
    static LoadResult LoadStringGridFromFile(AddressGrid& grid, const QString& fileName,
                                             std::size_t readChunkBytes);

    // Replaces the file with every row of the grid. The new content is
    // complete on disk before it takes the old one's place, so a failure
    // leaves the earlier file intact; the file replaced stays beside it as
    // its backup (PreviousVersion). Throws FileError.
    static void SaveStringGridToFile(const AddressGrid& grid, const QString& fileName);
    // The same, but only over the given version of the file: when another
    // version stands there now, nothing is written and FileChanged is
    // thrown. An absent version allows no file to be replaced.
    //
    // The file stays the same file when a new one could not be made alike
    // (several names, an owner or access list the user cannot give, a
    // folder the user may not write): then it is written in place, and a
    // failure puts the old bytes back. The new content is complete in a
    // side copy before the file's first byte changes, so that the next
    // start finishes a save that was killed half-way (InPlaceCopy).
    static void SaveStringGridToFile(const AddressGrid& grid, const QString& fileName,
                                     const FileVersion* expected);
    // What a save wrote: the new content's size and digest.
    struct Written
    {
        long long size;
        std::uint64_t digest;
    };
    // Told what the save is about to put in the file's place, before the
    // file changes; the recovery record notes it, so that a finished save
    // is never offered as unsaved work.
    using BeforeReplace = std::function<void(const Written&)>;
    static void SaveStringGridToFile(const AddressGrid& grid, const QString& fileName,
                                     const FileVersion* expected,
                                     const BeforeReplace& beforeReplace);

    // Writes the grid to a new file beside `fileName` whose name says that
    // it is a copy and when it was made; never replaces anything. Returns
    // the new file's path. Throws FileError.
    static QString SaveCopy(const AddressGrid& grid, const QString& fileName, const QDateTime& now);

    // The cell texts of one line as the file's syntax gives them: escaped
    // separators resolved, backslash pairs such as \r still unresolved.
    static void SplitLine(QStringView line, QStringList& list);

    // Every cell, in row order, that a save and a load would not return
    // unchanged: characters the code page lacks, or backslashes the
    // format cannot carry.
    static std::vector<LossyCell> lossyCells(const AddressGrid& grid);
    static bool isFaithful(QStringView text);
};
