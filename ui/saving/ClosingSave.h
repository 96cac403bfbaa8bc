#pragma once

#include <cstdint>

class FileVersion;
class MainWindow;

// What "Ja" at closing does: asks whatever must be asked before the file
// is written, then writes the table into the address file, or into a copy
// beside it when the user keeps a file another program has changed.
class ClosingSave final
{
public:
    // True when the table was saved (to the file or a copy) and the window
    // may close; false when the user went back. Throws what a failed write
    // throws, with the earlier file intact.
    static bool run(MainWindow& window);

    // Writes the table over `allowed` without a question, the crash record
    // and the sync status told just before the file changes, and moves the
    // window's hold to the new file. Returns the digest of what it wrote.
    // Throws FileChanged when the file is no longer that version, and what a
    // failed write throws, with the earlier file intact.
    static std::uint64_t write(MainWindow& window, const FileVersion& allowed);

    ClosingSave() = delete;
};
