#pragma once

#include <functional>
#include <grp.h>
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
