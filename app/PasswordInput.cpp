#include "PasswordInput.h"

#include "UserError.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's echo off for as long as the password is typed, and back
// on however the reading ends.
class NoEcho final
{
public:
    NoEcho()
    {
        if (::tcgetattr(STDIN_FILENO, &m_old) != 0)
            return;
        termios quiet = m_old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho()
    {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_old);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios m_old{};
    bool m_active = false;
};

// One line, without its line end, read byte by byte: nothing of standard
// input beyond it is taken.
std::string readLine()
{
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

QString PasswordInput::read(const QString& prompt)
{
    std::string line;
    if (::isatty(STDIN_FILENO)) {
        std::fputs(prompt.toUtf8().constData(), stderr);
        std::fflush(stderr);
        {
            const NoEcho quiet;
            line = readLine();
        }
        std::fputs("\n", stderr);
    } else {
        line = readLine();
    }
    QString password = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // The bytes of the line go as soon as the text has them.
    std::fill(line.begin(), line.end(), '\0');
    if (password.isEmpty())
        throw UserError(QStringLiteral("Kein Passwort angegeben: Ordalis liest es von der "
                                       "Standardeingabe oder fragt im Terminal danach."));
    return password;
}
