#include "SideFolder.h"

#include "ContentDigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString checksumOf(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    ContentDigest digest;
    digest.add(bytes.constData(), size_t(bytes.size()));
    return QString::number(digest.result(), 16).rightJustified(16, u'0');
}

// A folder that is ours alone: a real folder (no link), owned by us, and
// nobody else's to enter. A wider one is narrowed, since what lies in it is
// address data.
bool ownPrivateFolder(const QByteArray& path)
{
    struct stat info
    {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

} // namespace

bool SideFolder::folderWritable(const QString& file)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString SideFolder::stateFolder(bool create)
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home))
            return {};
        base = home + QStringLiteral("/.local/state");
    }
    const QString folder = QDir::cleanPath(base + QStringLiteral("/ordalis"));
    const QByteArray native = QFile::encodeName(folder);
    // The folders above ours are the user's business; ours is private.
    if (create &&
        (!QDir().mkpath(base) || (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)))
        return {};
    return ownPrivateFolder(native) ? folder : QString();
}

QString SideFolder::standIn(const QString& file)
{
    const QFileInfo info(file);
    return info.fileName() + u'~' + checksumOf(info.absoluteFilePath());
}

QString SideFolder::home(const QString& file)
{
    if (folderWritable(file))
        return file;
    const QString folder = stateFolder(true);
    return folder.isEmpty() ? file : folder + u'/' + standIn(file);
}

QStringList SideFolder::homes(const QString& file)
{
    QStringList found{file};
    // Only looked at: a start must not make the folder for nothing.
    const QString folder = stateFolder(false);
    if (!folder.isEmpty())
        found.append(folder + u'/' + standIn(file));
    return found;
}
