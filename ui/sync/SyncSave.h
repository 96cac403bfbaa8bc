#pragma once

class MainWindow;

// Saves the table as "Ja" at closing writes it: over the version the
// window holds, the crash record and the sync status told just before
// the file changes, the window's claim moved to the new file. No question
// is asked: a file another program changed meanwhile stops the save
// (FileChanged), and the table stays unsaved for "Ja" to ask about.
class SyncSave final
{
public:
    SyncSave() = delete;

    // Throws FileChanged, FileError, UserError; the earlier file intact.
    static void run(MainWindow& window);
};
