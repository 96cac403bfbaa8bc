/*
 * Fills a locked temporary file and moves it to the target name once its content is on disk. The
 * constructor creates, locks and sets the mode of the temporary, write() fills it, and commit() or
 * commitAs() flushes it, places it and lets go of the lock. Errors while writing or placing go
 * through fail(), which removes the temporary before throwing, so nothing can be written or
 * committed after one. When a NoReplace commit returns false the content is kept, and commitAs()
 * can be called again with another path.
 */
#include "AtomicFile.h"

#include "FileError.h"
#include "SideFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

AtomicFile::AtomicFile(const QString& path, unsigned mode, const QString& sideOf)
    : m_path(path)
{
    create(sideOf.isEmpty() ? path : sideOf);
    // mkostemp creates the file as 0600; fchmod sets the wanted bits without the umask taking any
    // away.
    if (::fchmod(m_fd, mode) != 0)
        fail(errno);
}

void AtomicFile::create(const QString& sideOf)
{
    // Another copy clearing leftovers may take a new name in the moment
    // before it is locked, and remove it: then a fresh one is made.
    for (int attempt = 0;; ++attempt) {
        m_tempName = SideFiles::temporaryTemplate(sideOf, SideFiles::Temporary);
        m_fd = ::mkostemp(m_tempName.data(), O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            m_tempName.clear();
            // Report against the file the user knows, not our scratch name.
            throw FileError::fromErrno(error, m_path);
        }
        struct stat info
        {};
        // The lock can be won on a file whose name was removed just before; its link count is then
        // 0 and the file is of no use.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(m_fd, &info) == 0 && info.st_nlink > 0)
            break;
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        // A file system without locks saves all the same.
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) {
            m_fd = ::open(m_tempName.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (m_fd >= 0)
                break;
        }
        // Attempts count from 0, so the eleventh failure gives up.
        if (attempt == 10)
            fail(error == 0 ? EWOULDBLOCK : error);
    }
    // flock belongs to the open file description, which both descriptors share, so the lock holds
    // until the second one is closed too.
    m_lockFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempName.isEmpty())
        ::unlink(m_tempName.constData());
    releaseLock();
}

void AtomicFile::releaseLock() noexcept
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void AtomicFile::fail(int error)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.isEmpty()) {
        ::unlink(m_tempName.constData());
        m_tempName.clear();
    }
    releaseLock();
    throw FileError::fromErrno(error, m_path);
}

void AtomicFile::write(const char* data, long long size)
{
    while (size > 0) {
        // A write may take fewer bytes than asked: with 4096 of 10000 taken, the loop goes on with
        // the other 5904.
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        size -= written;
    }
}

void AtomicFile::flush()
{
    // An earlier commit that returned false has already flushed and closed the copy.
    if (m_fd < 0)
        return;
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    if (::close(m_fd) != 0) {
        // Cleared first, so that fail() does not close the same number twice.
        m_fd = -1;
        fail(errno);
    }
    m_fd = -1;
}

bool AtomicFile::placeWithoutReplacing(const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, m_tempName.constData(), AT_FDCWD, target.constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        fail(errno);
    // File systems without that rename still refuse a second name that
    // is taken.
    if (::link(m_tempName.constData(), target.constData()) == 0) {
        ::unlink(m_tempName.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (errno != EPERM && errno != ENOTSUP)
        fail(errno);
    // Nor links (FAT): look first; nobody else writes this name.
    struct stat info
    {};
    if (::lstat(target.constData(), &info) == 0)
        return false;
    if (::rename(m_tempName.constData(), target.constData()) != 0)
        fail(errno);
    return true;
}

bool AtomicFile::commit(Commit how)
{
    return commitAs(m_path, how);
}

bool AtomicFile::commitAs(const QString& path, Commit how)
{
    m_path = path;
    flush();
    const QByteArray target = QFile::encodeName(path);
    if (how == Commit::NoReplace) {
        if (!placeWithoutReplacing(target))
            return false;
    } else if (::rename(m_tempName.constData(), target.constData()) != 0) {
        fail(errno);
    }
    // With the name cleared, the destructor has nothing left to unlink.
    m_tempName.clear();
    releaseLock();

    // Make the rename itself durable; a failure here cannot undo it anymore.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
