#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <vector>

class AddressGrid;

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

    // Fills the grid from the file; a missing file leaves it untouched.
    // Throws FileError; rows read before an error stay in the grid.
    static void LoadStringGridFromFile(AddressGrid& grid, const QString& fileName);
    // The same, reading `readChunkBytes` at a time; small chunks let tests
    // cut lines, line ends and escapes at every place.
    static void LoadStringGridFromFile(AddressGrid& grid, const QString& fileName,
                                       std::size_t readChunkBytes);

    // Replaces the file with every row of the grid. The new content is
    // complete on disk before it takes the old one's place, so a failure
    // leaves the earlier file intact. Throws FileError.
    static void SaveStringGridToFile(const AddressGrid& grid, const QString& fileName);

    // The cell texts of one line as the file's syntax gives them: escaped
    // separators resolved, backslash pairs such as \r still unresolved.
    static void SplitLine(QStringView line, QStringList& list);

    // Every cell, in row order, that a save and a load would not return
    // unchanged: characters the code page lacks, or backslashes the
    // format cannot carry.
    static std::vector<LossyCell> lossyCells(const AddressGrid& grid);
    static bool isFaithful(QStringView text);
};
