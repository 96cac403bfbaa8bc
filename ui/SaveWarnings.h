#pragma once

#include <QString>

class FileVersion;
class TForm1;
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
    static bool overwriteUnread(TForm1& form);
    // The load left part of the file out of the table: overwrite it?
    static bool overwriteLeftOut(TForm1& form, const LeftOut& leftOut);
    // Some texts would not come back from the file unchanged: save them?
    static bool saveLossy(TForm1& form);
    // Another program changed the file since it was loaded.
    static ChangedAnswer fileChanged(TForm1& form, const FileVersion& now, bool existedAtLoad);
    // Tells where the copy went.
    static void copySaved(TForm1& form, const QString& copy);

    SaveWarnings() = delete;
};
