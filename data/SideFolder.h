#pragma once

#include <QString>
#include <QStringList>

// Where the side files of an address file live: the recovery record, the
// copy an in-place save writes first, the previous version. Beside the file
// when its folder takes new files; otherwise in the user's own state folder
// ($XDG_STATE_HOME/ordalis, by default ~/.local/state/ordalis, private to
// the user), under a name made from the file's full path, so that two
// address files never share them and a read-only folder loses neither
// crash recovery nor the previous version.
class SideFolder final
{
public:
    SideFolder() = delete;

    // The path whose side files are used now: `file` itself, or its
    // stand-in in the state folder. `file` itself when neither can hold a
    // new file; writing a side file then fails as it would beside it.
    static QString home(const QString& file);

    // Every place side files of `file` may have been left, the stand-in
    // last: a folder that was read-only before may be writable now.
    static QStringList homes(const QString& file);

    // The state folder, private to the user; created when missing if
    // `create`. Empty when there is none that is the user's own.
    static QString stateFolder(bool create);

    // The name standing in for `file` in the state folder: its file name,
    // then a checksum of its full path.
    static QString standIn(const QString& file);

    // Whether the folder of `file` takes new files from this user.
    static bool folderWritable(const QString& file);
};
