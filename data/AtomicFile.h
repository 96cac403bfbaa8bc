#pragma once

#include <QString>

// Writes a file's complete new content beside it and only then puts it in
// the file's place with one rename, so that a failure at any moment (full
// disk, I/O error, the process killed) leaves the earlier file as it was.
// Until commit() succeeds the destructor removes the unfinished copy.
class AtomicFile final
{
public:
    // `path` is the file to replace (already free of symbolic links);
    // `mode` the permission bits the new file gets. Throws FileError.
    AtomicFile(const QString& path, unsigned mode);
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const char* data, long long size);
    // Flushes to disk and renames over the target. Throws FileError.
    void commit();

private:
    [[noreturn]] void fail(int error);

    QString m_path;
    QByteArray m_tempName;
    int m_fd = -1;
};
