#pragma once

#include <QString>

#include <limits>

// An open file descriptor holding an advisory lock on the whole file, taken
// without waiting. Two copies of the program that read and write the same
// address file thereby exclude each other the way share modes would: readers
// share, a writer is alone. A record lock (lockf, fcntl) that another
// program holds counts as well. A lock held by someone else is error 32.
// Only a regular file is opened (anything else is error 3), without
// waiting; the exclusive lock opens it for reading and writing.
//
// The record lock covers every byte but the last one a file can have:
// that one is an open window's (FileHold), so that the window's own saves
// and those of other windows of the file go on while it holds the file.
class LockedFile final
{
public:
    static constexpr long long HoldOffset = std::numeric_limits<long long>::max();

    enum class Lock
    {
        Shared,
        Exclusive
    };

    // Throws FileError when the file cannot be opened or is locked.
    LockedFile(const QString& path, Lock lock);
    ~LockedFile();

    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    int fd() const noexcept { return m_fd; }
    // Permission bits of the open file.
    unsigned mode() const;
    // How many names the file has.
    long long links() const;

private:
    int takeLocks(Lock lock);

    int m_fd = -1;
};
