#pragma once

#include <cerrno>
#include <unistd.h>

// Writing at a position until every byte is out: a write may take only a
// part, or be interrupted by a signal.
class FileWrites final
{
public:
    FileWrites() = delete;

    // False, with errno set, when a write failed or took nothing.
    static bool allAt(int fd, const char* data, long long size, long long offset)
    {
        while (size > 0) {
            const ssize_t written = ::pwrite(fd, data, size_t(size), off_t(offset));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= written;
            offset += written;
        }
        return true;
    }
};
