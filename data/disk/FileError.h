#pragma once

#include "UserError.h"

// A failed file access, with the classic numeric I/O error code the user may
// know from other programs and its German text.
class FileError final : public UserError
{
public:
    enum Code : int
    {
        FileNotFound = 2,
        InvalidFileName = 3,
        TooManyOpenFiles = 4,
        AccessDenied = 5,
        SharingViolation = 32,
        ReadBeyondEnd = 100,
        DiskFull = 101,
    };

    explicit FileError(int code);

    // Maps an errno value from an operation on `path` onto the codes above.
    static FileError fromErrno(int error, const QString& path);

    static QString textFor(int code);

    int code() const noexcept { return m_code; }

private:
    FileError(int code, QString text);

    int m_code;
};
