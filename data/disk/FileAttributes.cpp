#include "FileAttributes.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

using Attribute = std::pair<QByteArray, QByteArray>;

// Every extended attribute of the file, sorted by name; nothing when the
// file system has none. An attribute that cannot be read gives no list.
std::optional<QList<Attribute>> attributesOf(int fd)
{
    QByteArray names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(QList<Attribute>{}) : std::nullopt;
        names.resize(size);
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(size));
        if (got >= 0) {
            names.truncate(got);
            break;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    QList<Attribute> result;
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        for (;;) {
            const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
            if (size < 0)
                return std::nullopt;
            value.resize(size);
            const ssize_t got = ::fgetxattr(fd, name.constData(), value.data(), size_t(size));
            if (got >= 0) {
                value.truncate(got);
                break;
            }
            if (errno != ERANGE)
                return std::nullopt;
        }
        result.append({name, value});
    }
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace

bool FileAttributes::copy(int from, int to)
{
    struct stat old
    {};
    if (::fstat(from, &old) != 0)
        return false;
    const std::optional<QList<Attribute>> wanted = attributesOf(from);
    if (!wanted)
        return false;

    // Ownership first: changing it clears the set-user and set-group bits,
    // which the permission bits below then bring back.
    if (::fchown(to, old.st_uid, old.st_gid) != 0)
        return false;

    // The new file may have inherited attributes from its folder (a
    // default access list) that the old one lacks.
    const std::optional<QList<Attribute>> inherited = attributesOf(to);
    if (!inherited)
        return false;
    for (const Attribute& attribute : *inherited) {
        const bool keep = std::any_of(wanted->begin(), wanted->end(), [&](const Attribute& w) {
            return w.first == attribute.first;
        });
        if (!keep && ::fremovexattr(to, attribute.first.constData()) != 0)
            return false;
    }
    for (const auto& [name, value] : *wanted) {
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    if (::fchmod(to, old.st_mode & 07777) != 0)
        return false;

    // The kernel drops what a plain user may not set (a set-group bit for
    // a group the user is not in) without an error; only a look tells.
    struct stat now
    {};
    if (::fstat(to, &now) != 0)
        return false;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777) && attributesOf(to) == wanted;
}
