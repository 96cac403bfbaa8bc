#include "LockedFile.h"

#include "FileError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

LockedFile::LockedFile(const QString& path, Lock lock)
{
    const QByteArray native = QFile::encodeName(path);
    // A pipe, a device or a socket is no address file: opening a pipe
    // would wait for a writer, and a device may never end.
    struct stat info
    {};
    if (::stat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        throw FileError(FileError::InvalidFileName);

    // The writer opens the file for writing even when it then replaces it,
    // so that a file the user may not write is refused, not replaced.
    const int access = lock == Lock::Shared ? O_RDONLY : O_RDWR;
    m_fd = ::open(native.constData(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
        throw FileError::fromErrno(errno, path);
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Something else took the name between the two looks.
        ::close(m_fd);
        m_fd = -1;
        throw FileError(FileError::InvalidFileName);
    }

    const int error = takeLocks(lock);
    if (error != 0) {
        ::close(m_fd);
        m_fd = -1;
        throw FileError::fromErrno(error, path);
    }
}

// Two locks: flock() is what other copies of this program take, and an open
// file description lock conflicts with the record locks (lockf, fcntl) that
// other programs take, which flock() does not see. Returns an errno value,
// 0 when the file is ours.
int LockedFile::takeLocks(Lock lock)
{
    const int operation = (lock == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    struct flock record
    {};
    record.l_type = lock == Lock::Shared ? F_RDLCK : F_WRLCK;
    record.l_whence = SEEK_SET;
    record.l_len = off_t(HoldOffset); // from byte 0 up to the window's byte
    for (bool byRecord : {false, true}) {
        int result;
        do {
            result = byRecord ? ::fcntl(m_fd, F_OFD_SETLK, &record) : ::flock(m_fd, operation);
        } while (result != 0 && errno == EINTR);
        if (result == 0)
            continue;
        const int error = errno;
        // Some file systems cannot lock at all; that must not make the
        // address file unusable, so the file stays open without that lock.
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL)
            continue;
        // A record lock held elsewhere reads EAGAIN or EACCES: both mean
        // someone else has the file, not that access is denied.
        return error == EACCES || error == EAGAIN ? EWOULDBLOCK : error;
    }
    return 0;
}

LockedFile::~LockedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

unsigned LockedFile::mode() const
{
    struct stat info
    {};
    return ::fstat(m_fd, &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0644u;
}

long long LockedFile::links() const
{
    struct stat info
    {};
    return ::fstat(m_fd, &info) == 0 ? static_cast<long long>(info.st_nlink) : 1;
}
