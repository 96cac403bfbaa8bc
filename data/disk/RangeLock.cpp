#include "RangeLock.h"

#include <cerrno>
#include <fcntl.h>

namespace {

struct flock rangeOf(long long start, long long length, short type)
{
    struct flock range
    {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(start);
    range.l_len = off_t(length);
    return range;
}

} // namespace

bool RangeLock::take(int fd, long long start, long long length, Kind kind)
{
    struct flock range = rangeOf(start, length, kind == Kind::Shared ? F_RDLCK : F_WRLCK);
    int result;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool RangeLock::heldExactly(int fd, long long start, long long length)
{
    // Asking for an exclusive lock finds any lock another open file holds.
    struct flock range = rangeOf(start, length, F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK)
        return false;
    return range.l_start == off_t(start) && range.l_len == off_t(length);
}
