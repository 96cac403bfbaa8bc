/*
 * Loads an address file into the grid and saves the grid back, and finds the cells whose text
 * would not survive that round trip. The reader and the writer do the actual work; the shorter
 * overloads only fill in defaults. Saves first follow symbolic links to the real target, while
 * loads first check that there is a file at all. The round-trip check changes nothing and stops no
 * save: it is up to the caller to ask for it beforehand.
 */
#include "AddressFile.h"

#include "AddressFileReader.h"
#include "AddressFileWriter.h"
#include "AddressGrid.h"
#include "AnsiCodec.h"
#include "FileError.h"
#include "LineSplitter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Symbolic links are followed so that saving writes the file they point
// to instead of replacing the link with a plain file.
QString resolvedTarget(const QString& fileName)
{
    QString path = QFileInfo(fileName).absoluteFilePath();
    // Follows one link per turn. A path that does not exist is no link either and is returned as
    // it is, so a new file can be saved. Links that form a circle would never end, hence the limit
    // and the error.
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        path = info.symLinkTarget();
    }
    throw FileError::fromErrno(ELOOP, fileName);
}

} // namespace

void AddressFile::SplitLine(QStringView line, QStringList& list)
{
    LineSplitter splitter;
    splitter.split(line);
    list.clear();
    for (int i = 0; i < splitter.count(); ++i)
        list.append(splitter.cell(i).toString());
}

bool AddressFile::FileExists(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        return true;
    // exists() follows links and is false for a missing file and for a circle of links alike;
    // errno tells them apart. A link to a missing file gives ENOENT and counts as no file.
    struct stat info
    {};
    return ::stat(QFile::encodeName(fileName).constData(), &info) != 0 && errno == ELOOP;
}

LoadResult AddressFile::LoadStringGridFromFile(AddressGrid& grid, const QString& fileName)
{
    return LoadStringGridFromFile(grid, fileName, AddressFileReader::ReadChunk);
}

// A missing file is no error: the grid stays untouched and an empty result comes back. Failures
// while reading are thrown.
LoadResult AddressFile::LoadStringGridFromFile(AddressGrid& grid, const QString& fileName,
                                               size_t readChunkBytes)
{
    // A circle of links counts as a file here; opening it reports error 3.
    if (!FileExists(fileName))
        return {};
    return AddressFileReader::load(grid, fileName, readChunkBytes);
}

void AddressFile::SaveStringGridToFile(const AddressGrid& grid, const QString& fileName)
{
    SaveStringGridToFile(grid, fileName, nullptr);
}

void AddressFile::SaveStringGridToFile(const AddressGrid& grid, const QString& fileName,
                                       const FileVersion* expected)
{
    SaveStringGridToFile(grid, fileName, expected, BeforeReplace());
}

void AddressFile::SaveStringGridToFile(const AddressGrid& grid, const QString& fileName,
                                       const FileVersion* expected,
                                       const BeforeReplace& beforeReplace)
{
    AddressFileWriter::save(grid, resolvedTarget(fileName), expected, beforeReplace);
}

QString AddressFile::SaveCopy(const AddressGrid& grid, const QString& fileName,
                              const QDateTime& now)
{
    return AddressFileWriter::saveCopy(grid, resolvedTarget(fileName), now);
}

namespace {

// The writer leaves backslashes as they are, while the reader takes a
// backslash before r, n or "|" as an escape, and an odd run at a cell's
// end escapes the separator after it.
bool backslashesSurvive(QStringView text)
{
    // Length of the backslash run just before the current character. "C:\temp" passes, since t
    // ends the run harmlessly; "C:\new" fails at the n, and so does a longer run there, odd or
    // even.
    qsizetype run = 0;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'\\') {
            ++run;
            continue;
        }
        if (run > 0 && (c == u'r' || c == u'n' || c == u'|'))
            return false;
        run = 0;
    }
    // Here the run ends the cell: one backslash would escape the separator, two pass.
    return run % 2 == 0;
}

} // namespace

bool AddressFile::isFaithful(QStringView text)
{
    return AnsiCodec::windows1252().isRepresentable(text) && backslashesSurvive(text);
}

std::vector<AddressFile::LossyCell> AddressFile::lossyCells(const AddressGrid& grid)
{
    const AnsiCodec& codec = AnsiCodec::windows1252();
    std::vector<LossyCell> found;
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            const QStringView text = grid.cellView(c, r);
            // A cell with both problems is listed once, as Character. Cells are found row by row,
            // header and number column included, so a shortened report shows the topmost ones.
            if (!codec.isRepresentable(text))
                found.push_back({c, r, LossyCell::Character});
            else if (!backslashesSurvive(text))
                found.push_back({c, r, LossyCell::Backslash});
        }
    }
    return found;
}
