#pragma once

#include "SyncStatus.h"
#include "SyncSummary.h"

#include <QString>

#include <vector>

class AddressGrid;
class RemoteBook;
class SyncOutcome;
class SyncQuestions;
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

    // Everything of a sync but the table's change: `table` is read, never
    // changed, so it may be a copy taken for a thread of its own; the
    // outcome is applied to the table afterwards (SyncOutcome::applyTo).
    // Throws UserError: the server's errors, and DeletionGuard::Refused
    // where the guard trips and `questions` do not go on.
    static SyncOutcome decide(const AddressGrid& table, const std::vector<SyncRecord>& records,
                              const QString& token, RemoteBook& remote, SyncQuestions& questions);

    // Decided and applied at once, on the table itself.
    static SyncSummary run(AddressGrid& grid, SyncTracking& tracking, RemoteBook& remote,
                           SyncQuestions& questions);
    // The command line's answers: both versions of a conflict kept, the
    // guard's refusal unless `force`.
    static SyncSummary run(AddressGrid& grid, SyncTracking& tracking, RemoteBook& remote,
                           bool force);

    // The line an entry of its own gets when it keeps the server's side
    // of a conflict.
    static QString conflictNote();
};
