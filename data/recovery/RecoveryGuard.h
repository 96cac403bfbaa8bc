#pragma once

#include <QString>

// What a command that changes the address file without a window (--import,
// later a synchronisation) makes sure of first: no earlier run's unsaved
// changes wait for the user's answer at the next start. Changing the file
// meanwhile would leave them against a content that is no longer there.
class RecoveryGuard final
{
public:
    // Throws UserError naming the newest such record and `option`, which
    // goes on all the same, when `addressFile` has one; the file and the
    // records stay as they are (records that hold no unsaved change any
    // more are removed, as every start removes them).
    static void refuseWhileChangesWait(const QString& addressFile, const QString& option);

    RecoveryGuard() = delete;
};
