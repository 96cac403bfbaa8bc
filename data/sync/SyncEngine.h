#pragma once

#include "SyncSummary.h"

#include <QString>

class AddressGrid;
class RemoteBook;
class SyncTracking;

// One two-way sync of the table with the server's address book.
//
// The table comes loaded, its rows tagged with their contacts by the
// tracking. The engine reads what changed on the server, merges per cell,
// writes to the server (new cards first, removals last) and then changes
// the table; the tracking's records and token then describe the new state,
// and the caller saves the table with the status in step. Every write to
// the server can be made again without harm: a new card goes to a name of
// its own that the server refuses a second time, a change or a removal
// only over the version last seen. So a sync that fails half-way leaves
// the table and the status as they were, and the next one finds on the
// server what this one did and neither duplicates nor loses it.
class SyncEngine final
{
public:
    SyncEngine() = delete;

    // Throws UserError: the server's errors, and the guard's refusal (too
    // many deletions, or a server book suddenly empty) unless `force`.
    static SyncSummary run(AddressGrid& grid, SyncTracking& tracking, RemoteBook& remote,
                           bool force);

    // The line an entry of its own gets when it keeps the server's side
    // of a conflict.
    static QString conflictNote();
};
