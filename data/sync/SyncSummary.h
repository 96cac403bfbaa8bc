#pragma once

#include <QString>

// What one sync did, counted for the user.
struct SyncSummary
{
    struct Side
    {
        int added = 0;
        int changed = 0;
        int deleted = 0;
    };
    // Into the address file, and onto the server.
    Side here;
    Side server;
    // Entries changed on both sides in the same cell: both versions kept.
    int conflicts = 0;
    // Such entries where one version was chosen (the window asks).
    int settled = 0;
    // Entries deleted here that the server had changed meanwhile: back in
    // the table (counted among those added here too).
    int cameBack = 0;
    // Rows and cards found to be the same person (a first sync with people
    // on both sides, or the same entry added on both).
    int paired = 0;
    // Contacts whose row the address file, changed elsewhere, no longer
    // showed: not deleted on the server, put back into the file.
    int notFound = 0;

    bool changedAnything() const;
    // The German report, one line each.
    QString text(const QString& bookName) const;
};
