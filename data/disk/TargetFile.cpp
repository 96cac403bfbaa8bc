/*
 * Replaces a file's whole content by way of a new file, after finding out which file the path
 * really means. Links are followed first, so a link stays and the file it points to is replaced.
 * An existing file must then pass the checks and be opened, and its attributes go onto the new
 * file before the data does. Refusals carry a German text for the user in a UserError; failing
 * system calls here end in a FileError.
 */
#include "TargetFile.h"

#include "AtomicFile.h"
#include "FileAttributes.h"
#include "FileError.h"
#include "FileHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString& path)
{
    return u"„"_s + QDir::toNativeSeparators(path) + u"“"_s;
}

[[noreturn]] void refuse(const QString& text)
{
    throw UserError(text);
}

// The folder of `path` through its own links, or the reason there is none.
QString realFolder(const QString& path)
{
    // Only the folder has to exist. The last part of the path may be missing or a link, which is
    // left for resolved() to follow.
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty())
        refuse(u"Der Ordner "_s + quoted(folder) + u" fehlt."_s);
    if (!QFileInfo(real).isDir())
        refuse(quoted(folder) + u" ist kein Ordner."_s);
    return real;
}

// The mode a program's new files get here; reading the mask sets it.
unsigned newFileMode()
{
    // With a mask of 022 this gives 0644. The second call puts back the mask that the first one
    // cleared.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

// What is not a file of its own that a new one may replace is refused.
void refuseUnlessReplaceable(const QString& path, const struct stat& info)
{
    if (S_ISFIFO(info.st_mode))
        refuse(quoted(path) + u" ist eine Pipe (FIFO), keine Datei. Ordalis schreibt nicht "
                              u"hinein; bitte eine Datei wählen."_s);
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        refuse(quoted(path) + u" ist ein Gerät, keine Datei. Ordalis schreibt nicht hinein; "
                              u"bitte eine Datei wählen."_s);
    if (S_ISDIR(info.st_mode))
        refuse(quoted(path) + u" ist ein Ordner."_s);
    if (!S_ISREG(info.st_mode))
        refuse(quoted(path) + u" ist keine gewöhnliche Datei. Ordalis schreibt nicht hinein."_s);
    // A replacement takes over just one name, so a count above 1 means another name would go on
    // pointing to the old inode.
    if (info.st_nlink > 1)
        refuse(quoted(path) +
               u" hat einen zweiten Namen (harter Link). Ordalis ersetzt sie nicht, weil der "
               u"andere Name sonst unbemerkt den alten Inhalt behielte; bitte einen anderen "
               u"Dateinamen wählen."_s);
    const QByteArray native = QFile::encodeName(path);
    // Replacing a file needs write access to its folder, not to the file, so a read-only file
    // would be replaced without this question. AT_EACCESS asks for the effective user, as open()
    // would.
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        if (error == EROFS)
            refuse(quoted(path) + u" liegt auf einem schreibgeschützten Datenträger und bleibt "
                                  u"unverändert."_s);
        if (error == EACCES || error == EPERM)
            refuse(quoted(path) + u" ist schreibgeschützt und bleibt unverändert."_s);
        throw FileError::fromErrno(error, path);
    }
}

// The existing file, open without waiting and without following a link,
// for its attributes; the same file the look before saw.
FileHandle openExisting(const QString& path, const struct stat& seen)
{
    const QByteArray native = QFile::encodeName(path);
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Should a pipe have taken the name since the look, O_NONBLOCK keeps the open from waiting for
    // its other end.
    FileHandle file(::open(native.constData(), O_RDONLY | flags));
    // A file its owner may write but not read.
    if (!file && errno == EACCES)
        file.reset(::open(native.constData(), O_WRONLY | flags));
    if (!file)
        throw FileError::fromErrno(errno, path);
    struct stat opened
    {};
    // Device and inode together identify a file. If they differ, the name now stands for a file
    // that never went through the checks.
    if (::fstat(file.get(), &opened) != 0 || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino)
        throw FileError(FileError::InvalidFileName);
    return file;
}

} // namespace

// Follows the links one at a time, since the final file need not exist yet. From a link /a/x to
// ../b/y, current becomes /a/../b/y, and the next round's realFolder() makes that /b/y. After 41
// links without an end, as in a loop, it gives up.
QString TargetFile::resolved(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops <= 40; ++hops) {
        current = QDir(realFolder(current)).filePath(QFileInfo(current).fileName());
        const QByteArray native = QFile::encodeName(current);
        char target[PATH_MAX];
        const ssize_t size = ::readlink(native.constData(), target, sizeof target);
        if (size < 0)
            return current; // not a link, or nothing there yet
        // readlink() writes no closing null, so the length has to be passed along.
        const QString next = QFile::decodeName(QByteArray(target, int(size)));
        current = QDir::isAbsolutePath(next) ? next : QFileInfo(current).dir().filePath(next);
    }
    throw FileError(FileError::InvalidFileName);
}

void TargetFile::replace(const QString& path, const char* data, long long size)
{
    const QString target = resolved(path);
    const QByteArray native = QFile::encodeName(target);
    struct stat info
    {};
    FileHandle old;
    // ENOENT is the one failure that means a new file; with any other it is unknown what stands
    // there, so nothing is written.
    if (::lstat(native.constData(), &info) == 0) {
        refuseUnlessReplaceable(target, info);
        old = openExisting(target, info);
    } else if (errno != ENOENT) {
        throw FileError::fromErrno(errno, target);
    }

    // Private until it carries the old file's attributes.
    AtomicFile file(target, old ? 0600u : newFileMode());
    // This comes before the write, so a refusal leaves the target as it was and no content has yet
    // gone into the new file.
    if (old && !FileAttributes::copy(old.get(), file.fd()))
        refuse(quoted(target) +
               u" bleibt unverändert: Ordalis kann einer neuen Datei nicht denselben Eigentümer, "
               u"dieselbe Gruppe und dieselben Zugriffsrechte geben."_s);
    file.write(data, size);
    file.commit();
}
