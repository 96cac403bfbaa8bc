#include "RuntimeLock.h"

#include "RuntimeFolder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray lockFileFor(const QString& folder, const QString& addressFile)
{
    return QFile::encodeName(RuntimeFolder::socketFor(folder, addressFile) +
                             QStringLiteral(".lock"));
}

// The lock file, when it is a regular file of this user's own; the folder
// is private, so nobody else could have put anything there. Open for
// writing also to ask: the kernel tells of shared locks only to a writer.
FileHandle openLockFile(const QByteArray& path, bool create)
{
    const int flags = create ? O_RDWR | O_CREAT : O_RDWR;
    FileHandle file(::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat info
    {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
        return {};
    return file;
}

// Whether the open file is still the one at the path.
bool stillThere(int fd, const QByteArray& path)
{
    struct stat opened
    {};
    struct stat named
    {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

RuntimeLock::RuntimeLock(const QString& folder, const QString& addressFile, long long byte,
                         RangeLock::Kind kind)
    : m_path(lockFileFor(folder, addressFile))
{
    // The last holder of a file may remove it between our open and our
    // lock; a lock on a removed file would meet nobody.
    for (int attempt = 0; attempt < 10; ++attempt) {
        FileHandle file = openLockFile(m_path, true);
        if (!file)
            return;
        const bool taken = RangeLock::take(file.get(), byte, 1, kind);
        if (stillThere(file.get(), m_path)) {
            if (taken)
                m_file = std::move(file);
            return;
        }
    }
}

RuntimeLock::~RuntimeLock()
{
    // Nobody else holds a byte of it when the whole file can be had.
    if (m_file && RangeLock::take(m_file.get(), 0, 0, RangeLock::Kind::Exclusive))
        ::unlink(m_path.constData());
}

bool RuntimeLock::heldBy(const QString& folder, const QString& addressFile, long long byte)
{
    const FileHandle file = openLockFile(lockFileFor(folder, addressFile), false);
    return file && RangeLock::heldExactly(file.get(), byte, 1);
}
