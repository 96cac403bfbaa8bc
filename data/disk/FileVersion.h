#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

struct stat;

// What identifies one version of the address file: where it lives on disk
// (device and inode), its size, its modification time to the nanosecond and
// its status-change time. Another program that saves the file, by replacing
// it or by writing into it, changes at least one of them: tools that set the
// modification time back (touch -d, cp -p, rsync -t) still move the
// status-change time, which nobody can set. A status change alone (a new
// owner, a second name) is told from a new content by a digest of the bytes.
//
// A file written within the last moments before it was read is the
// exception: a second write in the same tick of the file system's clock
// may leave size and time alike. Such a version also keeps a digest of its
// bytes, and the comparison then reads the file once more.
class FileVersion final
{
public:
    // No file stood there.
    FileVersion() = default;

    // The version of the open file `fd`, taken before its bytes are read.
    static FileVersion of(int fd);
    // Whatever stands at `path` now; no file gives an absent version.
    // A version that keeps a digest (see above) is passed as `loaded` so
    // that the file is digested only when everything else is alike.
    // Throws FileError when the file cannot be examined.
    static FileVersion onDisk(const QString& path, const FileVersion& loaded);

    bool exists() const noexcept { return m_exists; }
    long long size() const noexcept { return m_size; }
    // The modification time in local time.
    QDateTime modified() const;

    // The digest of the bytes, where this version was read whole.
    std::optional<std::uint64_t> digest() const
    {
        return m_hasDigest ? std::optional<std::uint64_t>(m_digest) : std::nullopt;
    }
    void setDigest(std::uint64_t digest)
    {
        m_digest = digest;
        m_hasDigest = true;
    }

    // A fixed-size form for records on disk, and back; nullopt for bytes
    // that are no such form.
    QByteArray serialized() const;
    static std::optional<FileVersion> deserialized(QByteArrayView bytes);

    // Whether `other` is the same version; an absent file equals only an
    // absent one.
    bool sameAs(const FileVersion& other) const noexcept;

    // Whether saving over the file now would destroy a version that the
    // table was not loaded from: true when the file on disk differs from
    // this version, except when the file is gone (nothing to destroy).
    bool replacedOnDisk(const FileVersion& now) const noexcept
    {
        return now.exists() && !sameAs(now);
    }

private:
    static FileVersion fromStat(const struct stat& info);
    bool sameContentPlace(const FileVersion& other) const noexcept;
    bool sameStatusChange(const FileVersion& other) const noexcept;

    bool m_exists = false;
    bool m_racy = false;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    long long m_size = 0;
    long long m_seconds = 0;
    long m_nanoseconds = 0;
    // Unknown in versions a recovery record of an earlier release kept.
    bool m_hasStatusChange = false;
    long long m_changedSeconds = 0;
    long m_changedNanoseconds = 0;
    std::uint64_t m_digest = 0;
    bool m_hasDigest = false;
};
