#pragma once

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>

// Tests that run the same work under a range of memory limits, each in a
// child process (ChildProcess.h).
// In a child process: limits the address space and takes all of it but
// `bytes`, so that the work that follows has just that much memory, also
// when the heap kept free memory from earlier work. What it takes stays
// taken until the child ends. False when no limit could be set.
inline bool leaveRoom(long long bytes)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    long long sizeKb = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmSize:", 7) == 0)
            sizeKb = std::atoll(line + 7);
    if (status)
        std::fclose(status);
    const rlim_t limit = rlim_t(sizeKb) * 1024 + rlim_t(bytes) + (rlim_t(16) << 20);
    const rlimit memory{limit, limit};
    if (sizeKb < 0 || ::setrlimit(RLIMIT_AS, &memory) != 0)
        return false;
    // The room is set aside first, then everything else is taken, the
    // heap's free pieces down to small ones too, and the room given back.
    const size_t room = size_t(std::max(bytes, 1LL));
    void* const aside =
        ::mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (aside == MAP_FAILED)
        return false;
    void* taken = nullptr;
    for (size_t piece = 64 << 10; piece >= 64; piece /= 4) {
        while (void* more = std::malloc(piece)) {
            *static_cast<void**>(more) = taken;
            taken = more;
        }
    }
    ::munmap(aside, room);
    return taken != nullptr;
}

// A range of limits runs from too little memory to enough: the outcome
// with the least memory must be `scarce`, the one with the most `enough`,
// and every other one of those two. `trail` lists them all, for the
// message of a failed check.
inline bool sweepEndsWell(const QList<int>& outcomes, int scarce, int enough, QByteArray* trail)
{
    *trail = "outcomes by growing limit:";
    for (int outcome : outcomes)
        *trail += ' ' + QByteArray::number(outcome);
    return !outcomes.isEmpty() && outcomes.first() == scarce && outcomes.last() == enough &&
           std::all_of(outcomes.begin(), outcomes.end(),
                       [&](int outcome) { return outcome == scarce || outcome == enough; });
}
