#pragma once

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

    ClosingSave() = delete;
};
