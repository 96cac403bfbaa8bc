#include "InPlaceFile.h"

#include "FileError.h"
#include "WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAllAt(int fd, const char* data, long long size, long long offset, long long& touched)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
        touched = std::max(touched, offset);
    }
    return true;
}

} // namespace

InPlaceFile::InPlaceFile(int fd, const QString& path)
    : m_fd(fd)
    , m_path(path)
    , m_old(WholeFile::read(fd, path))
{}

InPlaceFile::~InPlaceFile()
{
    if (!m_done)
        restore();
}

bool InPlaceFile::restore() noexcept
{
    if (m_done)
        return m_restored;
    m_done = true;
    if (m_touched == 0)
        return true;
    // Only what was written over needs its old bytes back; the rest of
    // the old content was never touched.
    long long ignored = 0;
    const long long back = std::min<long long>(m_touched, m_old.size());
    m_restored = writeAllAt(m_fd, m_old.constData(), back, 0, ignored);
    if (m_touched > m_old.size() && ::ftruncate(m_fd, off_t(m_old.size())) != 0)
        m_restored = false;
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        m_restored = false;
    return m_restored;
}

void InPlaceFile::fail(int error)
{
    restore();
    throw FileError::fromErrno(error, m_path);
}

void InPlaceFile::write(const char* data, long long size)
{
    // A write the file-size limit stops part-way still counts as touched:
    // the bytes before the stop have been replaced.
    if (!writeAllAt(m_fd, data, size, m_offset, m_touched))
        fail(errno);
    m_offset += size;
}

void InPlaceFile::commit()
{
    if (m_offset < m_old.size()) {
        m_touched = std::max<long long>(m_touched, m_old.size());
        if (::ftruncate(m_fd, off_t(m_offset)) != 0)
            fail(errno);
    }
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    m_done = true;
}
