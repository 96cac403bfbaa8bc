#include "SideFiles.h"

#include "ContentDigest.h"
#include "FileHandle.h"
#include "SideFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString checksumOf(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    ContentDigest digest;
    digest.add(bytes.constData(), size_t(bytes.size()));
    return QString::number(quint64(digest.result() & 0xFFFFFFFFu), 16).rightJustified(8, u'0');
}

} // namespace

bool SideFiles::isRandomPart(QStringView text)
{
    if (text.size() != SideFiles::RandomLength)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

namespace {

// Removes the file at `path` unless someone holds it locked. Only a name is
// removed: a spare name of the address file leaves the file itself alone.
void removeIfAbandoned(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const FileHandle file(
        ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened
    {};
    if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return;
    // A running save holds its new version locked from the moment it is
    // created until it has taken the file's place.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat named
    {};
    if (::lstat(native.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
        ::unlink(native.constData());
}

} // namespace

long SideFiles::nameLimit(const QString& folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

QString SideFiles::shortened(const QString& name, QStringView before, QStringView after, long limit)
{
    QString start = name;
    while (!start.isEmpty() && QFile::encodeName(before + start + after).size() > limit)
        start.chop(start.size() >= 2 && start.back().isLowSurrogate() ? 2 : 1);
    return start;
}

QString SideFiles::prefix(const QString& file, QStringView tag, int reserve)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const long limit = nameLimit(folder) - reserve;
    const QString end = QStringLiteral(".") + tag;
    QString name = info.fileName();
    if (QFile::encodeName(u'.' + name + end).size() > limit) {
        const QString checksum = u'~' + checksumOf(name);
        name = shortened(name, u".", QString(checksum + end), limit) + checksum;
    }
    return folder + QStringLiteral("/.") + name + end;
}

QByteArray SideFiles::temporaryTemplate(const QString& file, QStringView tag)
{
    return QFile::encodeName(prefix(file, tag, RandomLength) +
                             QString(RandomLength, QLatin1Char('X')));
}

void SideFiles::removeLeftovers(const QString& file) noexcept
{
    try {
        for (const QString& home : SideFolder::homes(file)) {
            const QString starts[] = {
                QFileInfo(prefix(home, Temporary, RandomLength)).fileName(),
                QFileInfo(prefix(home, Spare, RandomLength)).fileName(),
            };
            const QDir folder = QFileInfo(home).absoluteDir();
            // Not a name filter: the file's own name may hold "*" or "[".
            for (const QString& entry :
                 folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                for (const QString& start : starts) {
                    if (entry.startsWith(start) &&
                        SideFiles::isRandomPart(QStringView(entry).mid(start.size())))
                        removeIfAbandoned(folder.filePath(entry));
                }
            }
        }
    } catch (...) {
        // Leftovers are only clutter; they never stop a start or a save.
    }
}
