/*
 * Does the bare byte work that the address functions are compared with, using POSIX calls directly
 * on a descriptor. The file functions open it through one owning class and turn a failing call
 * into an exception that carries the path and the errno text. Searching is split in two: the
 * haystack must already be upper case, while the needle is raised on each call.
 */
#include "FileFloors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes go out in the saver's chunk size. Reads take 4 MiB at a time, more
// than the address file's reader does (256 KiB): the floor is a bare pass
// over the bytes, not a copy of the reader.
constexpr size_t ReadChunk = size_t(1) << 22;
constexpr size_t WriteChunk = size_t(1) << 20;

// Reads errno for the message, so call it straight after the failing system call, before anything
// else can change errno.
[[noreturn]] void failed(const char* what, const QString& path)
{
    throw std::runtime_error(std::string(what) + " " + path.toStdString() + ": " +
                             std::strerror(errno));
}

class Descriptor final
{
public:
    Descriptor(const QString& path, int flags)
        : m_fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0644))
    {
        if (m_fd < 0)
            failed("cannot open", path);
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd() const noexcept { return m_fd; }

private:
    int m_fd;
};

// The subtraction wraps in unsigned char, so one comparison tests both ends of the range. "m"
// (109) gives 12, below 26, and becomes 77, "M"; "Z" (90) gives 249 and stays.
inline unsigned char upper(unsigned char c) noexcept
{
    return static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26u ? 32 : 0));
}

} // namespace

FileFloors::Counts FileFloors::readAndCount(const QString& path)
{
    const Descriptor file(path, O_RDONLY);
    std::vector<char> chunk(ReadChunk);
    Counts counts;
    for (;;) {
        const ssize_t got = ::read(file.fd(), chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failed("cannot read", path);
        }
        if (got == 0)
            break;
        const char* p = chunk.data();
        const char* const end = p + got;
        std::uint64_t separators = 0;
        std::uint64_t lineEnds = 0;
        for (; p != end; ++p) {
            separators += *p == '|';
            lineEnds += *p == '\n';
        }
        counts.separators += separators;
        counts.lineEnds += lineEnds;
    }
    return counts;
}

QByteArray FileFloors::asciiUpper(const QByteArray& bytes)
{
    QByteArray result(bytes.size(), Qt::Uninitialized);
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.constData());
    auto* to = reinterpret_cast<unsigned char*>(result.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        to[i] = upper(from[i]);
    return result;
}

std::uint64_t FileFloors::searchCount(const QByteArray& upperBytes, const QByteArray& needle)
{
    // An empty needle would match at the end too, and the step past that hit would leave the
    // buffer.
    if (needle.isEmpty())
        return 0;
    const QByteArray upperNeedle = asciiUpper(needle);
    const char* at = upperBytes.constData();
    const char* const end = at + upperBytes.size();
    std::uint64_t found = 0;
    while (const void* hit = ::memmem(at, size_t(end - at), upperNeedle.constData(),
                                      size_t(upperNeedle.size()))) {
        ++found;
        // Going on one byte after the hit, not after the whole needle, counts overlapping matches:
        // "aa" in "AAAA" gives 3.
        at = static_cast<const char*>(hit) + 1;
    }
    return found;
}

void FileFloors::writeDurably(const QString& path, const QByteArray& bytes)
{
    Descriptor file(path, O_WRONLY | O_CREAT | O_TRUNC);
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p != end) {
        const size_t want = std::min(WriteChunk, size_t(end - p));
        const ssize_t written = ::write(file.fd(), p, want);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failed("cannot write", path);
        }
        // A write may take fewer bytes than asked for; the next round goes on from the first byte
        // not yet written.
        p += written;
    }
    if (::fsync(file.fd()) != 0)
        failed("cannot sync", path);
}
