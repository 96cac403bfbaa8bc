/*
 * Reads a file's content with positioned reads, so the descriptor's own offset neither matters nor
 * moves. One path returns the bytes whole, the other feeds them in pieces to a digest and counts
 * them. Both share a helper whose short count means that the file ended.
 */
#include "WholeFile.h"

#include "ContentDigest.h"
#include "FileError.h"

#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads at `at` until the buffer is full or the file ends, through
// interrupted calls; the number of bytes read.
size_t readAt(int fd, char* into, size_t size, off_t at, const QString& path)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, at + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileError::fromErrno(errno, path);
        if (n == 0)
            break;
        got += size_t(n);
    }
    return got;
}

} // namespace

QByteArray WholeFile::read(int fd, const QString& path)
{
    struct stat info
    {};
    if (::fstat(fd, &info) != 0)
        throw FileError::fromErrno(errno, path);
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    // The file may have shrunk since fstat, so the cut drops the uninitialized rest. Bytes
    // appended after fstat are not read.
    bytes.truncate(qsizetype(readAt(fd, bytes.data(), size_t(bytes.size()), 0, path)));
    return bytes;
}

WholeFile::Digest WholeFile::digest(int fd, const QString& path)
{
    constexpr size_t Chunk = size_t(1) << 18;
    const auto buffer = std::make_unique_for_overwrite<char[]>(Chunk);
    ContentDigest digest;
    Digest result;
    for (;;) {
        const size_t got = readAt(fd, buffer.get(), Chunk, off_t(result.size), path);
        digest.add(buffer.get(), got);
        result.size += static_cast<long long>(got);
        // Only the end of the file gives a short piece: 524288 bytes take two full rounds and a
        // third that reads 0.
        if (got < Chunk)
            break;
    }
    result.digest = digest.result();
    return result;
}
