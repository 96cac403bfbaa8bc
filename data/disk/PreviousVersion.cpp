/*
 * Keeps what a file holds before a save as its backup, either under a second hard link or as a
 * byte copy. The link way turns to the copy when link() fails and swallows what that throws, while
 * the copy on its own reports errors to its caller.
 */
#include "PreviousVersion.h"

#include "AtomicFile.h"
#include "FileAttributes.h"
#include "FileError.h"
#include "SideFiles.h"
#include "SideFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

QString PreviousVersion::pathFor(const QString& file)
{
    return SideFolder::home(file) + QStringLiteral(".bak");
}

// link() fails on a name that exists, so the reserved file is removed first, and the backup's own
// name is taken by rename(), which replaces an earlier backup in one step.
void PreviousVersion::keepByLink(const QString& file, int fd) noexcept
{
    QByteArray spare = SideFiles::temporaryTemplate(file, SideFiles::Spare);
    // A free name to link to, in the same folder.
    const int reserved = ::mkstemp(spare.data());
    if (reserved < 0)
        return;
    ::close(reserved);
    ::unlink(spare.constData());
    if (::link(QFile::encodeName(file).constData(), spare.constData()) != 0) {
        try {
            keepCopy(file, fd);
        } catch (...) {
            // No backup this time; the file is replaced all the same.
        }
        return;
    }
    if (::rename(spare.constData(), QFile::encodeName(pathFor(file)).constData()) != 0)
        ::unlink(spare.constData());
}

void PreviousVersion::keepCopy(const QString& file, int fd)
{
    struct stat old
    {};
    if (::fstat(fd, &old) != 0)
        throw FileError::fromErrno(errno, file);
    // Private to the owner unless it can be made exactly like the file.
    const QString home = SideFolder::home(file);
    // Only the owner's read and write bits pass the mask: 0644 starts as 0600, 0444 as 0400.
    AtomicFile backup(home + QStringLiteral(".bak"), unsigned(old.st_mode & 0600), home);
    constexpr size_t Chunk = size_t(1) << 20;
    auto buffer = std::make_unique_for_overwrite<char[]>(Chunk);
    off_t at = 0;
    for (;;) {
        // Reading at an explicit offset leaves the descriptor's own position alone.
        const ssize_t got = ::pread(fd, buffer.get(), Chunk, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileError::fromErrno(errno, file);
        if (got == 0)
            break;
        backup.write(buffer.get(), got);
        at += got;
    }
    FileAttributes::copy(fd, backup.fd());
    backup.commit();
}
