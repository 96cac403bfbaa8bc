#pragma once

#include "FileHandle.h"
#include "RangeLock.h"

#include <QString>

// A lock on one byte of an address file's lock file in the user's runtime
// folder (RuntimeFolder), named after the address file's socket. The file
// is removed by the last one to let go, and a lock taken on a file that
// was removed meanwhile is taken again on a new one, so that two holders
// always meet in the same file.
class RuntimeLock final
{
public:
    // The window that listens on the channel holds the first byte alone;
    // every window of the file shares the second (FileHold).
    static constexpr long long ChannelByte = 0;
    static constexpr long long WindowByte = 1;
    // A window that syncs the file holds the third alone, for as long as
    // the sync runs: two copies never sync the same file at once.
    static constexpr long long SyncByte = 2;

    // Takes the lock without waiting; held() tells whether it was had.
    RuntimeLock(const QString& folder, const QString& addressFile, long long byte,
                RangeLock::Kind kind);
    ~RuntimeLock();

    RuntimeLock(const RuntimeLock&) = delete;
    RuntimeLock& operator=(const RuntimeLock&) = delete;

    bool held() const noexcept { return bool(m_file); }

    // Whether someone holds `byte` in the lock file in `folder`; takes
    // nothing.
    static bool heldBy(const QString& folder, const QString& addressFile, long long byte);

private:
    QByteArray m_path;
    FileHandle m_file;
};
