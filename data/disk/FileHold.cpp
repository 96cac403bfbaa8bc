#include "FileHold.h"

#include "LockedFile.h"
#include "RangeLock.h"
#include "RuntimeFolder.h"
#include "RuntimeLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The address file, when it is a regular file: a pipe or a device is
// never opened.
FileHandle openAddressFile(const QString& path, int access, struct stat& info)
{
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    FileHandle file(::open(native.constData(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened
    {};
    if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return {};
    info = opened;
    return file;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

FileHold::FileHold(const QString& addressFile)
    : m_path(addressFile)
{
    const QString folder = RuntimeFolder::make();
    if (!folder.isEmpty())
        m_standIn = std::make_unique<RuntimeLock>(folder, addressFile, RuntimeLock::WindowByte,
                                                  RangeLock::Kind::Shared);
    renew();
}

FileHold::~FileHold() = default;

void FileHold::renew()
{
    struct stat now
    {};
    FileHandle file = openAddressFile(m_path, O_RDONLY, now);
    if (!file)
        return;
    struct stat held
    {};
    if (m_file && ::fstat(m_file.get(), &held) == 0 && sameFile(held, now))
        return;
    // The new file is held before the old one is let go.
    if (RangeLock::take(file.get(), LockedFile::HoldOffset, 1, RangeLock::Kind::Shared))
        m_file = std::move(file);
}

bool FileHold::isHeld(const QString& addressFile)
{
    struct stat info
    {};
    // Only a descriptor open for writing may ask after a shared lock; who
    // may not write the file could not save under the window either.
    const FileHandle file = openAddressFile(addressFile, O_RDWR, info);
    if (file && RangeLock::heldExactly(file.get(), LockedFile::HoldOffset, 1))
        return true;
    for (const QString& folder : RuntimeFolder::existing()) {
        if (RuntimeLock::heldBy(folder, addressFile, RuntimeLock::WindowByte))
            return true;
    }
    return false;
}
