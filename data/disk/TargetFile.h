#pragma once

#include <QString>

// A file written for other programs to read, such as an export: replaced
// whole by a complete new one (AtomicFile), so that a failure at any moment
// leaves the old one. An existing file keeps who may read it: its owner,
// group, permission bits, access lists and extended attributes are the new
// file's from before its first byte on (FileAttributes). A symbolic link is
// written through: its target is replaced, the link stays.
//
// Refused before anything is opened for writing, each with its own German
// text (UserError): a pipe (a reader waiting on it would get nothing), a
// device, a socket or a folder; a file the user may not write (read-only);
// a file with a second name (replaced, the other name would keep the old
// content without a word); a file whose owner, group or access list the
// user could not give the new one; a missing folder, named as such.
class TargetFile final
{
public:
    TargetFile() = delete;

    // Throws UserError, or FileError for a failure of the disk itself.
    static void replace(const QString& path, const char* data, long long size);

    // The file `path` names once every symbolic link on the way is
    // followed, also to a target that does not exist yet. Throws UserError
    // for a missing folder and FileError for a loop of links.
    static QString resolved(const QString& path);
};
