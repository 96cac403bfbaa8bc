#pragma once

// Locks on a range of an open file's bytes, owned by the open file
// description: another open of the same file, also in the same process,
// conflicts with them, and the kernel drops them when the last descriptor
// of that open file closes, however the process ends.
class RangeLock final
{
public:
    enum class Kind
    {
        Shared,
        Exclusive
    };

    RangeLock() = delete;

    // Takes the lock without waiting. False when another open file holds
    // a conflicting one, or when the file system cannot lock at all.
    // A shared lock needs `fd` open for reading, an exclusive one for
    // writing.
    static bool take(int fd, long long start, long long length, Kind kind);

    // Whether another open file holds a lock on exactly this range: a lock
    // that covers more of the file (another program's lock of the whole
    // file) does not count. Takes nothing; `fd` must be open for writing,
    // as the kernel tells of shared locks only to a possible writer.
    static bool heldExactly(int fd, long long start, long long length);
};
