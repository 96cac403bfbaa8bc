#include "AddressFileWriter.h"

#include "AddressGrid.h"
#include "AnsiCodec.h"
#include "AtomicFile.h"
#include "ContentDigest.h"
#include "FileAttributes.h"
#include "FileChanged.h"
#include "FileError.h"
#include "FileHandle.h"
#include "InPlaceCopy.h"
#include "InPlaceFile.h"
#include "LineJoiner.h"
#include "LockedFile.h"
#include "PreviousVersion.h"
#include "SideFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t WriteChunk = size_t(1) << 20;

class LineWriter final
{
public:
    // The buffer is not zero-filled: every byte is written before it is
    // used, and a small table's save then touches only the bytes it needs.
    explicit LineWriter(FileSink& file)
        : m_file(file)
        , m_buffer(std::make_unique_for_overwrite<char[]>(WriteChunk))
        , m_capacity(WriteChunk)
    {}

    void row(const AddressGrid& grid, int r)
    {
        const QStringView text = grid.rowText(r);
        const size_t worst = size_t(LineJoiner::maxBytes(text.size(), grid.ColCount()));
        if (m_capacity - m_used < worst) {
            flush();
            if (m_capacity < worst) {
                m_buffer = std::make_unique_for_overwrite<char[]>(worst);
                m_capacity = worst;
            }
        }
        char* const end = LineJoiner::appendLine(text, grid.cellEnds(r), grid.ColCount(), m_codec,
                                                 m_buffer.get() + m_used);
        m_used = size_t(end - m_buffer.get());
    }

    void flush()
    {
        m_file.write(m_buffer.get(), static_cast<long long>(m_used));
        m_digest.add(m_buffer.get(), m_used);
        m_written += static_cast<long long>(m_used);
        m_used = 0;
    }

    AddressFile::Written written() const { return {m_written, m_digest.result()}; }

private:
    FileSink& m_file;
    ContentDigest m_digest;
    long long m_written = 0;
    const AnsiCodec& m_codec = AnsiCodec::windows1252();
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity;
    size_t m_used = 0;
};

AddressFile::Written writeGrid(const AddressGrid& grid, FileSink& sink)
{
    LineWriter writer(sink);
    for (int r = 0; r < grid.RowCount(); ++r)
        writer.row(grid, r);
    writer.flush();
    return writer.written();
}

void announce(const AddressFile::BeforeReplace& beforeReplace, const AddressFile::Written& written)
{
    if (beforeReplace)
        beforeReplace(written);
}

unsigned defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~unsigned(mask);
}

void checkVersion(const QString& target, const FileVersion* expected)
{
    if (!expected)
        return;
    const FileVersion now = FileVersion::onDisk(target, *expected);
    if (expected->replacedOnDisk(now))
        throw FileChanged(now);
}

// Replaces the file by a new one beside it, when the new one can carry
// everything that decides who may use the file. False, with nothing
// written, when it cannot: the caller then writes in place.
bool replaceFile(const AddressGrid& grid, const QString& target, const LockedFile& old,
                 const FileVersion* expected, const AddressFile::BeforeReplace& beforeReplace)
{
    if (old.links() != 1)
        return false; // the other names would keep the old content
    std::optional<AtomicFile> file;
    try {
        // Private until it carries the old file's access list, so that
        // nobody the file shuts out reads the new content meanwhile.
        file.emplace(target, 0600u);
    } catch (const FileError& error) {
        if (error.code() == FileError::AccessDenied)
            return false; // a folder we may not write in
        throw;
    }
    if (!FileAttributes::copy(old.fd(), file->fd()))
        return false;
    const AddressFile::Written written = writeGrid(grid, *file);
    // Again after the content: writing clears a set-group bit or
    // capabilities.
    if (!FileAttributes::copy(old.fd(), file->fd()))
        return false;
    checkVersion(target, expected);
    PreviousVersion::keepByLink(target, old.fd());
    announce(beforeReplace, written);
    file->commit();
    return true;
}

// Writes into the file itself. The previous version and the new content,
// complete and synced in a side copy that finishes the save at the next
// start should this one be killed half-way, come first; where either
// cannot be written (a full disk, a quota, an I/O error), the save stops
// before the file's first byte changes. So does a crash record that cannot
// note what the file is about to hold.
void writeInPlace(const AddressGrid& grid, const QString& target, const LockedFile& old,
                  const FileVersion* expected, const AddressFile::BeforeReplace& beforeReplace)
{
    InPlaceFile file(old.fd(), target);
    checkVersion(target, expected);
    PreviousVersion::keepCopy(target, old.fd());
    InPlaceCopy copy(target, old.fd(), file.oldBytes());
    announce(beforeReplace, writeGrid(grid, copy));
    copy.seal();
    try {
        copy.copyNewInto(file);
        file.commit();
    } catch (...) {
        // The copy goes only once the old bytes are back.
        if (file.restore())
            copy.remove();
        throw;
    }
    copy.remove();
}

} // namespace

void AddressFileWriter::save(const AddressGrid& grid, const QString& target,
                             const FileVersion* expected,
                             const AddressFile::BeforeReplace& beforeReplace)
{
    SideFiles::removeLeftovers(target);
    if (!QFileInfo::exists(target)) {
        AtomicFile file(target, defaultMode());
        const AddressFile::Written written = writeGrid(grid, file);
        // A file that appeared meanwhile is another program's, unless the
        // table came from a file that has since disappeared.
        const bool mayReplace = !expected || expected->exists();
        announce(beforeReplace, written);
        if (!file.commit(mayReplace ? AtomicFile::Commit::Replace : AtomicFile::Commit::NoReplace))
            throw FileChanged(FileVersion::onDisk(target, FileVersion()));
        return;
    }

    // Another copy of the program reading or writing the file makes this
    // fail with error 32 instead of both writing at the same moment.
    const LockedFile old(target, LockedFile::Lock::Exclusive);
    if (!replaceFile(grid, target, old, expected, beforeReplace))
        writeInPlace(grid, target, old, expected, beforeReplace);
}

QString AddressFileWriter::saveCopy(const AddressGrid& grid, const QString& target,
                                    const QDateTime& now)
{
    const QFileInfo original(target);
    const QString marker =
        QStringLiteral(" Kopie ") + now.toString(QStringLiteral("yyyy-MM-dd HH-mm"));
    const QString suffix =
        original.suffix().isEmpty() ? QString() : QStringLiteral(".") + original.suffix();
    // A name near the folder's limit gives up the end of its base name, so
    // that the copy's name, a counter included, still fits.
    const QString base = SideFiles::shortened(original.completeBaseName(), QStringView(),
                                              QString(marker + QStringLiteral(" (999)") + suffix),
                                              SideFiles::nameLimit(original.absolutePath()));
    const QString stem = original.absoluteDir().filePath(base + marker);

    // The copy is as private as the file it stands in for: it carries the
    // file's access list before its first byte, or stays the user's alone.
    AtomicFile file(stem + suffix, 0600u, original.filePath());
    const FileHandle from(::open(QFile::encodeName(original.filePath()).constData(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const bool alike = from && FileAttributes::copy(from.get(), file.fd());
    if (!alike && ::fchmod(file.fd(), 0600) != 0)
        throw FileError::fromErrno(errno, original.filePath());
    writeGrid(grid, file);
    if (alike && !FileAttributes::copy(from.get(), file.fd()) && ::fchmod(file.fd(), 0600) != 0)
        throw FileError::fromErrno(errno, original.filePath());
    for (int number = 1;; ++number) {
        const QString counter = number == 1 ? QString() : QStringLiteral(" (%1)").arg(number);
        const QString name = stem + counter + suffix;
        if (file.commitAs(name, AtomicFile::Commit::NoReplace))
            return name;
    }
}
