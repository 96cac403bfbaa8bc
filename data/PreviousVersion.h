#pragma once

#include <QString>

// The one earlier version of the address file that every save keeps beside
// it, named after it with ".bak": a mistake that was saved can be undone.
// A folder that takes no new files keeps it in the state folder instead.
// Keeping it never endangers the save itself: whatever fails here is
// passed over without a word.
class PreviousVersion final
{
public:
    static QString pathFor(const QString& file);

    // Gives the file a second name as its backup, for a file that is about
    // to be replaced by a new one: instant, and the backup is the very file
    // with its owner and access lists. Copies where links are unknown.
    static void keepByLink(const QString& file, int fd) noexcept;
    // Copies the file's bytes, for a file that is about to be written over.
    static void keepCopy(const QString& file, int fd) noexcept;

    PreviousVersion() = delete;
};
