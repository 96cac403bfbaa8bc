#pragma once

#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Another process holding the address file open with a lock, as a second
// running copy of the program would while it reads or writes it, or as
// another program would with a record lock.
class LockHolder final
{
public:
    enum class Kind
    {
        Flock, // `operation` is LOCK_SH or LOCK_EX
        Lockf, // always exclusive
        Fcntl, // `operation` is F_RDLCK or F_WRLCK
    };

    LockHolder(const QString& path, int operation, Kind kind = Kind::Flock)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const bool writes =
                kind == Kind::Lockf || (kind == Kind::Fcntl && operation == F_WRLCK);
            const int fd = ::open(QFile::encodeName(path).constData(), writes ? O_RDWR : O_RDONLY);
            struct flock record
            {};
            record.l_type = short(operation);
            record.l_whence = SEEK_SET;
            const bool locked =
                fd >= 0 && (kind == Kind::Flock   ? ::flock(fd, operation) == 0
                            : kind == Kind::Lockf ? ::lockf(fd, F_LOCK, 0) == 0
                                                  : ::fcntl(fd, F_SETLK, &record) == 0);
            const char ok = locked ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        char ok = '0';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        m_locked = ok == '1';
    }
    ~LockHolder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};
