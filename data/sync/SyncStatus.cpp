/*
 * Finds a state by its exact file digest; the fallback is the list's last, where the older
 * belongs.
 */
#include "SyncStatus.h"

const SyncState* SyncStatus::stateFor(std::uint64_t fileDigest) const
{
    for (const SyncState& state : states) {
        if (state.fileDigest == fileDigest)
            return &state;
    }
    return nullptr;
}

const SyncState* SyncStatus::fallbackState() const
{
    return states.empty() ? nullptr : &states.back();
}
