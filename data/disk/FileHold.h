#pragma once

#include "FileHandle.h"

#include <QString>

#include <memory>

class RuntimeLock;

// An open window's claim on its address file, held for the window's whole
// life, so that a command that would write under it (--import) can tell a
// window is there, whoever asks and by whatever name of the file.
//
// It is a shared lock on one byte of the address file that no load or save
// locks (LockedFile::HoldOffset): other windows of the same file hold it
// too, and their loads and saves, and the window's own, go on beside it.
// A save that replaces the file by rename leaves the lock on the old one;
// renew() then moves it to the file now at the path. A lock in the user's
// runtime folder (RuntimeLock::WindowByte) is a second sign, which stands
// for the window while there is no file yet (a window that started without
// one) and in the moment between a rename and the renewal. The kernel drops
// both when the process ends, however it ends: a crashed window holds
// nothing.
class FileHold final
{
public:
    // Never fails: where a lock cannot be had (a file system without
    // locks, no private folder), that sign is simply missing.
    explicit FileHold(const QString& addressFile);
    ~FileHold();

    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // Holds the file that stands at the path now, after a save.
    void renew();

    // Whether an open window holds the address file. Only a user who may
    // write the file can tell from the file itself; the user's own windows
    // are found in the runtime folder in any case.
    static bool isHeld(const QString& addressFile);

private:
    QString m_path;
    FileHandle m_file;
    std::unique_ptr<RuntimeLock> m_standIn;
};
