#pragma once

#include "SyncSummary.h"

#include <QString>

class RemoteBook;
class SyncQuestions;

// One sync of the address file as the command line runs it: the file
// loaded as the window would load it, synced, and saved as "Ja" saves it
// (lock, safe write, previous version) with the status in step. On any
// failure the file and the status stay as they were.
class FileSync final
{
public:
    FileSync() = delete;

    // Throws UserError: no account, a status or file that cannot be read,
    // what the server or the sync's guard says.
    static SyncSummary run(const QString& addressFile, RemoteBook& remote,
                           SyncQuestions& questions);
    // With the command line's answers (KeepBoth).
    static SyncSummary run(const QString& addressFile, RemoteBook& remote, bool force);
};
