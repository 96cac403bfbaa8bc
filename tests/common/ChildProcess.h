#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `work` in a child process and returns its exit code, so that a test
// can change what the process may do (its user, a file size limit) and
// still keep running as it was. A child that hangs is ended after
// `seconds` and gives 255, as does one that a signal ends.
inline int inChild(const std::function<int()>& work, unsigned seconds = 60)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The unprivileged user "nobody" that tests become to meet permissions the
// super-user would pass through.
constexpr uid_t PlainUser = 65534;
constexpr gid_t PlainGroup = 65534;

// Becomes the plain user when running as the super-user; false when that
// failed. A plain user stays as it is.
inline bool becomePlainUser()
{
    if (::geteuid() != 0)
        return true;
    const gid_t groups[] = {PlainGroup};
    return ::setgroups(1, groups) == 0 && ::setgid(PlainGroup) == 0 && ::setuid(PlainUser) == 0;
}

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
