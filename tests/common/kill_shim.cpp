// Loaded with LD_PRELOAD into a process whose save the tests interrupt:
// the process ends by SIGKILL at a chosen moment, as a power cut or a
// killed session would end it, without a disk that can be made to fail.
//
//   ORDALIS_KILL_FILE          the file watched; a trailing "*" watches
//                              every path that starts with the rest
//   ORDALIS_KILL_AFTER_BYTES   dies once this many bytes were written into
//                              it, the bytes before that point written
//   ORDALIS_KILL_AFTER_RENAME  (set to 1) dies right after a rename onto
//                              it succeeded
//
// It also fails writes as a full disk, a quota or a dying disk fails them,
// for files no test can make a disk refuse alone (the side copy of a save,
// its crash record). Read at every write, so that a process can set it
// once it reaches the moment that matters:
//
//   ORDALIS_FAIL_FILE          the file whose writes fail, "*" as above
//   ORDALIS_FAIL_ERRNO         the error they fail with (default ENOSPC)
//   ORDALIS_FAIL_AFTER_BYTES   how many bytes go out first (default 0); the
//                              write that crosses it is cut short, as a
//                              full disk cuts it
//   ORDALIS_FAIL_SYNC          (set to 1) syncing such a file fails as well
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

char watched[PATH_MAX];
size_t watchedLength;
bool prefixOnly;
long long killAfter = -1;
bool killAfterRename;
long long written;

__attribute__((constructor)) void setUp()
{
    const char* file = getenv("ORDALIS_KILL_FILE");
    if (!file || strlen(file) >= sizeof watched)
        return;
    strcpy(watched, file);
    watchedLength = strlen(watched);
    if (watchedLength > 0 && watched[watchedLength - 1] == '*') {
        prefixOnly = true;
        watched[--watchedLength] = '\0';
    }
    const char* bytes = getenv("ORDALIS_KILL_AFTER_BYTES");
    if (bytes)
        killAfter = atoll(bytes);
    const char* afterRename = getenv("ORDALIS_KILL_AFTER_RENAME");
    killAfterRename = afterRename && strcmp(afterRename, "1") == 0;
}

bool matchesPattern(const char* path, const char* pattern)
{
    const size_t length = strlen(pattern);
    if (length == 0)
        return false;
    if (pattern[length - 1] == '*')
        return strncmp(path, pattern, length - 1) == 0;
    return strcmp(path, pattern) == 0;
}

bool matches(const char* path)
{
    if (watchedLength == 0)
        return 0;
    return prefixOnly ? strncmp(path, watched, watchedLength) == 0 : strcmp(path, watched) == 0;
}

bool pathOf(int fd, char* path)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, PATH_MAX - 1);
    if (n < 0)
        return false;
    path[n] = '\0';
    return true;
}

bool watchedFd(int fd)
{
    char path[PATH_MAX];
    return pathOf(fd, path) && matches(path);
}

// Whether `fd` is a file whose writes fail now.
bool failingFd(int fd)
{
    const char* pattern = getenv("ORDALIS_FAIL_FILE");
    char path[PATH_MAX];
    return pattern && pathOf(fd, path) && matchesPattern(path, pattern);
}

int failError()
{
    const char* code = getenv("ORDALIS_FAIL_ERRNO");
    return code ? atoi(code) : ENOSPC;
}

long long failedBytes;

// How many of `size` bytes may still go out to a failing file; -1: all of
// them, the file does not fail.
long long failAllowance(int fd, size_t size)
{
    if (!failingFd(fd))
        return -1;
    const char* after = getenv("ORDALIS_FAIL_AFTER_BYTES");
    const long long limit = after ? atoll(after) : 0;
    const long long allowed = limit > failedBytes ? limit - failedBytes : 0;
    if (static_cast<long long>(size) <= allowed) {
        failedBytes += static_cast<long long>(size);
        return -1;
    }
    failedBytes += allowed;
    return allowed;
}

// How many of `size` bytes may go out before the process dies; -1: all.
long long allowance(int fd, size_t size)
{
    if (killAfter < 0 || !watchedFd(fd))
        return -1;
    if (written + static_cast<long long>(size) < killAfter) {
        written += static_cast<long long>(size);
        return -1;
    }
    return killAfter - written;
}

using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using RenameFn = int (*)(const char*, const char*);
using SyncFn = int (*)(int);
using RenameatFn = int (*)(int, const char*, int, const char*, unsigned);

ssize_t cutPwrite(const char* name, int fd, const void* data, size_t size, off_t at)
{
    const PwriteFn real = reinterpret_cast<PwriteFn>(dlsym(RTLD_NEXT, name));
    const long long room = failAllowance(fd, size);
    if (room > 0)
        return real(fd, data, size_t(room), at);
    if (room == 0) {
        errno = failError();
        return -1;
    }
    const long long allowed = allowance(fd, size);
    if (allowed >= 0) {
        if (allowed > 0)
            real(fd, data, size_t(allowed), at);
        raise(SIGKILL);
    }
    return real(fd, data, size, at);
}

int failableSync(const char* name, int fd)
{
    const SyncFn real = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, name));
    const char* sync = getenv("ORDALIS_FAIL_SYNC");
    if (sync && strcmp(sync, "1") == 0 && failingFd(fd)) {
        errno = failError();
        return -1;
    }
    return real(fd);
}

} // namespace

extern "C" {

int fsync(int fd)
{
    return failableSync("fsync", fd);
}

int fdatasync(int fd)
{
    return failableSync("fdatasync", fd);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at)
{
    return cutPwrite("pwrite", fd, data, size, at);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t at)
{
    return cutPwrite("pwrite64", fd, data, size, at);
}

ssize_t write(int fd, const void* data, size_t size)
{
    const WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    const long long room = failAllowance(fd, size);
    if (room > 0)
        return real(fd, data, size_t(room));
    if (room == 0) {
        errno = failError();
        return -1;
    }
    const long long allowed = allowance(fd, size);
    if (allowed >= 0) {
        if (allowed > 0)
            real(fd, data, size_t(allowed));
        raise(SIGKILL);
    }
    return real(fd, data, size);
}

int rename(const char* from, const char* to) noexcept
{
    const RenameFn real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
    const int result = real(from, to);
    if (result == 0 && killAfterRename && matches(to))
        raise(SIGKILL);
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    const RenameatFn real = reinterpret_cast<RenameatFn>(dlsym(RTLD_NEXT, "renameat2"));
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0 && killAfterRename && matches(to))
        raise(SIGKILL);
    return result;
}

} // extern "C"
