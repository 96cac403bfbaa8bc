#pragma once

#include "FileSink.h"

#include <QString>

// Writes a file's complete new content beside it and only then puts it in
// the file's place with one rename, so that a failure at any moment (full
// disk, I/O error, the process killed) leaves the earlier file as it was.
// Until a commit succeeds the destructor removes the unfinished copy.
//
// The copy is named as a side file of the address file and held locked
// until it has taken its place, so that a later start or save can tell
// the copy of a running save from one a killed save left behind.
class AtomicFile final : public FileSink
{
public:
    enum class Commit
    {
        Replace,   // whatever stands at the path is replaced
        NoReplace, // the path must still be free
    };

    // `path` is the file to write (already free of symbolic links);
    // `mode` the permission bits the new file gets; `sideOf` the address
    // file whose side file the copy is (`path` itself when empty). Throws
    // FileError.
    AtomicFile(const QString& path, unsigned mode, const QString& sideOf = QString());
    ~AtomicFile() override;

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    int fd() const noexcept { return m_fd; }

    void write(const char* data, long long size) override;
    // Flushes to disk and puts the content at `path`. With NoReplace it
    // returns false, keeping the content for another path, when something
    // already stands there. Throws FileError.
    bool commit(Commit how = Commit::Replace);
    bool commitAs(const QString& path, Commit how);

private:
    void create(const QString& sideOf);
    void releaseLock() noexcept;
    [[noreturn]] void fail(int error);
    void flush();
    bool placeWithoutReplacing(const QByteArray& target);

    QString m_path;
    QByteArray m_tempName;
    int m_fd = -1;
    // A second descriptor of the copy: its lock outlives closing m_fd,
    // whose errors must still be seen before the rename.
    int m_lockFd = -1;
};
