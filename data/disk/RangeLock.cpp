#include "RangeLock.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>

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
    // A lock up to the last possible byte reads back as one to the end.
    const auto last = [](long long from, long long count) {
        return count == 0 ? std::numeric_limits<long long>::max() : from + (count - 1);
    };
    return range.l_start == off_t(start) && last(range.l_start, range.l_len) == last(start, length);
}
