#include "FileError.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

FileError::FileError(int code)
    : FileError(code, textFor(code))
{}

FileError::FileError(int code, QString text)
    : UserError(std::move(text))
    , m_code(code)
{}

QString FileError::textFor(int code)
{
    switch (code) {
    case FileNotFound:
        return QStringLiteral("Datei nicht gefunden");
    case InvalidFileName:
        return QStringLiteral("Ungültiger Dateiname");
    case TooManyOpenFiles:
        return QStringLiteral("Zu viele geöffnete Dateien");
    case AccessDenied:
        return QStringLiteral("Dateizugriff verweigert");
    case ReadBeyondEnd:
        return QStringLiteral("Versuch hinter dem Dateiende zu lesen");
    case DiskFull:
        return QStringLiteral("Zu wenig Speicherplatz");
    default:
        return QStringLiteral("E/A-Fehler %1").arg(code);
    }
}

FileError FileError::fromErrno(int error, const QString& path)
{
    switch (error) {
    case ENOENT:
        // A missing folder is a bad name, not a missing file.
        if (!QFileInfo(path).absoluteDir().exists())
            return FileError(InvalidFileName);
        return FileError(FileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
        return FileError(InvalidFileName);
    case EMFILE:
    case ENFILE:
        return FileError(TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
        return FileError(AccessDenied);
    case EWOULDBLOCK:
        return FileError(SharingViolation);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileError(DiskFull);
    default:
        break;
    }
    // Any other number keeps its own value. It must not borrow a mapped
    // text, so errno values that coincide with our codes (EIO is 5) still
    // read as the generic message.
    return FileError(error, QStringLiteral("E/A-Fehler %1").arg(error));
}
