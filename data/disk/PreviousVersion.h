#pragma once

#include <QString>

// The one earlier version of the address file that every save keeps beside
// it, named after it with ".bak": a mistake that was saved can be undone.
// A folder that takes no new files keeps it in the state folder instead.
// A save that replaces the file keeps it by a second name and passes over
// a failure without a word: the old file itself is never touched. A save
// that writes into the file copies it first and stops where the copy
// fails, as its own copy would fail on the same full disk.
class PreviousVersion final
{
public:
    static QString pathFor(const QString& file);

    // Gives the file a second name as its backup, for a file that is about
    // to be replaced by a new one: instant, and the backup is the very file
    // with its owner and access lists. Copies where links are unknown.
    static void keepByLink(const QString& file, int fd) noexcept;
    // Copies the file's bytes, for a file that is about to be written over.
    // Throws FileError when the copy cannot be completed; an earlier
    // backup then stays as it was.
    static void keepCopy(const QString& file, int fd);

    PreviousVersion() = delete;
};
