/*
 * Tells whether a file is still the one that was loaded, by comparing device, inode, size and
 * times, and a digest of the bytes where those cannot settle it. fromStat() takes the cheap facts
 * from a stat result; onDisk() adds a digest only when the times leave doubt, which means reading
 * the whole file. sameAs() then weighs two versions against each other. serialized() and
 * deserialized() turn a version into a fixed-size record and back, and must keep the same field
 * order.
 */
#include "FileVersion.h"

#include "FileError.h"
#include "FileHandle.h"
#include "WholeFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Coarser than any clock a file system keeps times with (FAT counts in
// steps of two seconds); a file changed within this span before it was
// read may change again without its time moving.
constexpr long long RacySeconds = 3;

} // namespace

FileVersion FileVersion::fromStat(const struct stat& info)
{
    FileVersion version;
    version.m_exists = true;
    version.m_device = std::uint64_t(info.st_dev);
    version.m_inode = std::uint64_t(info.st_ino);
    version.m_size = static_cast<long long>(info.st_size);
    version.m_seconds = static_cast<long long>(info.st_mtim.tv_sec);
    version.m_nanoseconds = info.st_mtim.tv_nsec;
    version.m_hasStatusChange = true;
    version.m_changedSeconds = static_cast<long long>(info.st_ctim.tv_sec);
    version.m_changedNanoseconds = info.st_ctim.tv_nsec;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The later of the two times counts. With the clock at 100, a file changed at 97 or later is
    // racy and one changed at 96 is not; a time in the future is racy as well.
    version.m_racy = std::max(version.m_seconds, version.m_changedSeconds) >=
                     static_cast<long long>(now.tv_sec) - RacySeconds;
    return version;
}

FileVersion FileVersion::of(int fd)
{
    struct stat info
    {};
    if (::fstat(fd, &info) != 0)
        return {};
    return fromStat(info);
}

FileVersion FileVersion::onDisk(const QString& path, const FileVersion& loaded)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {};
    if (::stat(native.constData(), &info) != 0) {
        // Only a missing file counts as a version of its own; other failures throw, so that an
        // unreadable path is not taken for a deleted file.
        if (errno == ENOENT)
            return {};
        throw FileError::fromErrno(errno, path);
    }
    FileVersion now = fromStat(info);
    // The bytes tell what the times cannot: a change within one tick of
    // the file system's clock, or a status change that may or may not have
    // come with a new content.
    const bool alike = now.sameContentPlace(loaded);
    // A racy file is always read. Otherwise the bytes matter only if place, size and modification
    // time match and there is a loaded digest to compare with; if they differ, sameAs() says no
    // without one.
    const bool askBytes = now.m_racy || (alike && loaded.m_hasDigest &&
                                         (loaded.m_racy || !now.sameStatusChange(loaded)));
    if (S_ISREG(info.st_mode) && askBytes) {
        // O_NONBLOCK keeps the open from waiting should the name have become a pipe since the
        // stat.
        const FileHandle fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd)
            throw FileError::fromErrno(errno, path);
        now.setDigest(WholeFile::digest(fd.get(), path).digest);
    }
    return now;
}

QDateTime FileVersion::modified() const
{
    // 12 s and 345678901 ns give 12345 ms; the rest of the nanoseconds is dropped.
    return QDateTime::fromMSecsSinceEpoch(m_seconds * 1000 + m_nanoseconds / 1000000);
}

bool FileVersion::sameContentPlace(const FileVersion& other) const noexcept
{
    return m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size &&
           m_seconds == other.m_seconds && m_nanoseconds == other.m_nanoseconds;
}

bool FileVersion::sameStatusChange(const FileVersion& other) const noexcept
{
    // A version without a status change time, as read from an earlier record, matches any other
    // here.
    return !m_hasStatusChange || !other.m_hasStatusChange ||
           (m_changedSeconds == other.m_changedSeconds &&
            m_changedNanoseconds == other.m_changedNanoseconds);
}

bool FileVersion::sameAs(const FileVersion& other) const noexcept
{
    if (m_exists != other.m_exists)
        return false;
    // Two missing files are the same, whatever their other fields hold.
    if (!m_exists)
        return true;
    if (!sameContentPlace(other))
        return false;
    // Where both digests are known, they decide: a status change alone
    // leaves the content as it was.
    if (m_hasDigest && other.m_hasDigest)
        return m_digest == other.m_digest;
    return sameStatusChange(other);
}

namespace {

// Little-endian fields, whatever the machine.
template<typename T>
void put(QByteArray& out, T value)
{
    // The lowest byte goes first: a 32-bit 0x01020304 is written as 04 03 02 01.
    for (size_t i = 0; i < sizeof(T); ++i)
        out.append(char(std::uint64_t(value) >> (8 * i)));
}

template<typename T>
T take(QByteArrayView bytes, qsizetype& at)
{
    std::uint64_t value = 0;
    // Without the step through unsigned char, a byte above 0x7F could be sign-extended and set all
    // higher bits. The caller must have checked the length, as nothing here does.
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= std::uint64_t(static_cast<unsigned char>(bytes[at++])) << (8 * i);
    return T(value);
}

// Records of earlier releases end after the digest.
constexpr qsizetype EarlierSize = 1 + 8 + 8 + 8 + 8 + 4 + 1 + 8;
// 46 bytes for the earlier form, 58 with the status change time.
constexpr qsizetype SerializedSize = EarlierSize + 8 + 4;

} // namespace

QByteArray FileVersion::serialized() const
{
    // The racy mark is not part of the record.
    QByteArray out;
    put<std::uint8_t>(out, m_exists ? 1 : 0);
    put(out, m_device);
    put(out, m_inode);
    put(out, m_size);
    put(out, m_seconds);
    put<std::uint32_t>(out, std::uint32_t(m_nanoseconds));
    put<std::uint8_t>(out, m_hasDigest ? 1 : 0);
    put(out, m_digest);
    put(out, m_changedSeconds);
    put<std::uint32_t>(out, std::uint32_t(m_changedNanoseconds));
    return out;
}

std::optional<FileVersion> FileVersion::deserialized(QByteArrayView bytes)
{
    if (bytes.size() != SerializedSize && bytes.size() != EarlierSize)
        return std::nullopt;
    qsizetype at = 0;
    FileVersion version;
    const auto exists = take<std::uint8_t>(bytes, at);
    version.m_device = take<std::uint64_t>(bytes, at);
    version.m_inode = take<std::uint64_t>(bytes, at);
    version.m_size = take<long long>(bytes, at);
    version.m_seconds = take<long long>(bytes, at);
    version.m_nanoseconds = long(take<std::uint32_t>(bytes, at));
    const auto hasDigest = take<std::uint8_t>(bytes, at);
    version.m_digest = take<std::uint64_t>(bytes, at);
    if (bytes.size() == SerializedSize) {
        version.m_hasStatusChange = exists == 1;
        version.m_changedSeconds = take<long long>(bytes, at);
        version.m_changedNanoseconds = long(take<std::uint32_t>(bytes, at));
    }
    // The record comes from outside, so flags other than 0 and 1 and nanoseconds of a full second
    // or more reject it.
    if (exists > 1 || hasDigest > 1 || version.m_nanoseconds >= 1000000000L ||
        version.m_changedNanoseconds >= 1000000000L)
        return std::nullopt;
    version.m_exists = exists == 1;
    version.m_hasDigest = hasDigest == 1;
    return version;
}
