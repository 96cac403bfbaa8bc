/*
 * Bytes go into a hidden temporary file in the target's own directory, are synced and closed, and
 * then take the target's name. The constructor creates that file, write fills it, and commit or
 * commitAs finishes. A non-empty m_tempName means the temporary file still has to be removed, by
 * fail or by the destructor.
 */
#include "AtomicFile.h"

#include "FileError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AtomicFile::AtomicFile(const QString& path, unsigned mode)
    : m_path(path)
{
    const QFileInfo info(path);
    // For /data/list.txt the template is /data/.list.txt.XXXXXX; sharing the directory matters
    // because rename cannot cross file systems.
    m_tempName = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                   QStringLiteral(".XXXXXX"));
    m_fd = ::mkostemp(m_tempName.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        m_tempName.clear();
        // Report against the file the user knows, not our scratch name.
        throw FileError::fromErrno(error, path);
    }
    // Unlike a mode given at creation, fchmod ignores the umask. A throw from here skips the
    // destructor, so fail has to clean up itself.
    if (::fchmod(m_fd, mode) != 0)
        fail(errno);
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempName.isEmpty())
        ::unlink(m_tempName.constData());
}

// The error arrives by value, so close and unlink cannot overwrite the code that is reported.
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
    throw FileError::fromErrno(error, m_path);
}

void AtomicFile::write(const char* data, long long size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        // A write may be partial: if 4 of 10 bytes were taken, the next round sends the remaining
        // 6.
        data += written;
        size -= written;
    }
}

void AtomicFile::flush()
{
    // Already closed when commitAs is called again after a refused name.
    if (m_fd < 0)
        return;
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    if (::close(m_fd) != 0) {
        // Cleared first, or fail would close the same descriptor twice.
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
        // The temporary file survives a taken name, so commitAs can try another.
        if (!placeWithoutReplacing(target))
            return false;
    } else if (::rename(m_tempName.constData(), target.constData()) != 0) {
        fail(errno);
    }
    m_tempName.clear();

    // Make the rename itself durable; a failure here cannot undo it anymore.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
