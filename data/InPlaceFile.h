#pragma once

#include "FileSink.h"

#include <QByteArray>
#include <QString>

// Writes a file's new content into the file itself, for a file that must
// stay the very same file: one with several names, one whose owner or
// access list a new file could not get, one in a folder the user may not
// write. It keeps the old bytes first; when a write, the truncation or the
// flush to disk fails, it puts them back before it reports the error, and
// so does the destructor of a write that was never committed.
class InPlaceFile final : public FileSink
{
public:
    // `fd` is open for reading and writing and stays the caller's.
    // Throws FileError when the old bytes cannot be read.
    InPlaceFile(int fd, const QString& path);
    ~InPlaceFile() override;

    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;

    // The file's content before anything was written.
    const QByteArray& oldBytes() const noexcept { return m_old; }

    void write(const char* data, long long size) override;
    // Cuts off what is left of the old content and flushes to disk.
    // Throws FileError.
    void commit();
    // Puts the old bytes back now, as a failure would; false when that
    // failed too and the file may be torn.
    bool restore() noexcept;

private:
    [[noreturn]] void fail(int error);

    int m_fd;
    QString m_path;
    QByteArray m_old;
    long long m_offset = 0;
    // How far writes reached, also those that failed part-way.
    long long m_touched = 0;
    bool m_done = false;
    bool m_restored = true;
};
