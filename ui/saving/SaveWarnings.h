#pragma once

#include <QString>

class FileVersion;
class MainWindow;
struct LeftOut;

// The questions asked after the user chose to save, before anything is
// written. Each names what would be lost and offers to go back; going back
// is the default answer.
class SaveWarnings final
{
public:
    enum class ChangedAnswer
    {
        Overwrite,
        SaveCopy,
        Back
    };

    // The file could not be read at start: overwrite it all the same?
    static bool overwriteUnread(MainWindow& window);
    // The load left part of the file out of the table: overwrite it?
    static bool overwriteLeftOut(MainWindow& window, const LeftOut& leftOut);
    // Some texts would not come back from the file unchanged: save them?
    static bool saveLossy(MainWindow& window);
    // Another program changed the file since it was loaded.
    static ChangedAnswer fileChanged(MainWindow& window, const FileVersion& now,
                                     bool existedAtLoad);
    // Tells where the copy went.
    static void copySaved(MainWindow& window, const QString& copy);

    SaveWarnings() = delete;
};
