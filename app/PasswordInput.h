#pragma once

#include <QString>

// The password for the sync's account, from the user: a line of standard
// input when that is no terminal (a script pipes it in), else asked on
// the terminal without showing what is typed. Never stored here.
class PasswordInput final
{
public:
    PasswordInput() = delete;

    // Throws UserError when nothing came.
    static QString read(const QString& prompt);
};
