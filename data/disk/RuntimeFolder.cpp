#include "RuntimeFolder.h"

#include "SideFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A real folder (lstat: a link to one does not count), owned by us, that
// nobody else may enter.
bool ownPrivate(const QByteArray& path)
{
    struct stat info
    {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Our own folder at `path`, made when missing; false when something else
// stands there. A folder of ours that only we could write in is narrowed
// to 0700; one that others could write in may hold their names already.
bool makeOwnPrivate(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0)
        return ::chmod(native.constData(), 0700) == 0 && ownPrivate(native);
    if (errno != EEXIST)
        return false;
    struct stat info
    {};
    if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 022) == 0 && (info.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
    return ownPrivate(native);
}

// A shared temporary folder must keep others from renaming our folder away
// (the sticky bit), or be closed to them.
bool tempFolderSafe(const QString& folder)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ((info.st_mode & S_ISVTX) != 0 || (info.st_mode & 002) == 0);
}

enum class Candidate
{
    Runtime,
    Temporary,
    State
};

// The candidate's path; empty when it is not to be used at all.
QString candidate(Candidate which, bool create)
{
    switch (which) {
    case Candidate::Runtime: {
        const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!QDir::isAbsolutePath(base) || !ownPrivate(QFile::encodeName(base)))
            return {};
        return QDir::cleanPath(base + u"/ordalis"_s);
    }
    case Candidate::Temporary: {
        const QString temp = QDir::tempPath();
        if (!tempFolderSafe(temp))
            return {};
        return QDir::cleanPath(temp + u"/ordalis-"_s + QString::number(::geteuid()));
    }
    case Candidate::State: {
        const QString state = SideFolder::stateFolder(create);
        return state.isEmpty() ? QString() : state + u"/run"_s;
    }
    }
    return {};
}

constexpr Candidate Order[] = {Candidate::Runtime, Candidate::Temporary, Candidate::State};

} // namespace

QString RuntimeFolder::make()
{
    for (Candidate which : Order) {
        const QString folder = candidate(which, true);
        if (!folder.isEmpty() && makeOwnPrivate(folder))
            return folder;
    }
    return {};
}

QStringList RuntimeFolder::existing()
{
    QStringList found;
    for (Candidate which : Order) {
        const QString folder = candidate(which, false);
        if (!folder.isEmpty() && ownPrivate(QFile::encodeName(folder)))
            found.append(folder);
    }
    return found;
}

QString RuntimeFolder::nameFor(const QString& addressFile)
{
    const QFileInfo info(addressFile);
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        const QString folder = info.absoluteDir().canonicalPath();
        path = folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
    }
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return u"ordalis-"_s + QString::fromLatin1(hash.left(16).toHex());
}

QString RuntimeFolder::socketFor(const QString& folder, const QString& addressFile)
{
    return folder + u'/' + nameFor(addressFile);
}
