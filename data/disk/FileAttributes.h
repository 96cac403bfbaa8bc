#pragma once

// Who may read and write a file, as far as the file itself says so: owner,
// group, permission bits, and its extended attributes, which hold the
// access control lists among others. A file that replaces another must
// carry all of them unchanged, or the save would change who may read it.
class FileAttributes final
{
public:
    // Gives the open file `to` the owner, group, permission bits and
    // extended attributes of the open file `from`, then checks that `to`
    // now carries exactly those. False when it could not be made alike
    // (a plain user cannot give a file away, nor set every attribute).
    static bool copy(int from, int to);

    FileAttributes() = delete;
};
