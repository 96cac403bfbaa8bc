/*
 * Holds a descriptor that can be moved but not copied, with -1 for none, so that moving or
 * releasing it leaves the source with nothing to close.
 */
#pragma once

#include <unistd.h>
#include <utility>

// Owns an open file descriptor and closes it, also when an error passes.
class FileHandle final
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd) noexcept
        : m_fd(fd)
    {}
    ~FileHandle() { reset(); }

    FileHandle(FileHandle&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    int release() noexcept { return std::exchange(m_fd, -1); }
    // `fd` must not be the descriptor already held, which would be closed and then kept.
    void reset(int fd = -1) noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};
