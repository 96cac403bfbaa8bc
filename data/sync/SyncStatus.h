#pragma once

#include "FileForm.h"

#include <QString>

#include <cstdint>
#include <vector>

// Where the sync's account lives and which address book it keeps in step.
// Never a password: that stays in the desktop's secret store.
struct SyncAccount
{
    QString serverUrl;
    QString user;
    QString bookUrl;
    QString bookName;
    // The SHA-256 of the one certificate the user chose to trust, in
    // hexadecimal; empty where the system's trusted certificates decide.
    QString pinnedSha256;

    friend bool operator==(const SyncAccount&, const SyncAccount&) = default;
};

// One contact as the last sync left it on both sides.
struct SyncRecord
{
    enum class Place
    {
        Row,         // the entry stands in row `row` of the file as a load gives it
        DeletedHere, // its row was removed or emptied in Ordalis since
        Unlocated,   // the file was changed elsewhere and no row matched it
    };

    QString uid;
    QString href;
    QString etag;
    // What its five cells held at the last sync, in the file's form: the
    // common ground a change on either side is measured against.
    FileForm::Hashes synced{};
    // What its row held at the last save, to find the row again.
    FileForm::Hashes saved{};
    Place place = Place::Unlocated;
    int row = 0;

    friend bool operator==(const SyncRecord&, const SyncRecord&) = default;
};

// The sync's state as it belongs to one version of the address file.
struct SyncState
{
    // The digest of the address file's bytes this state was written for.
    std::uint64_t fileDigest = 0;
    // The server's mark of how far its changes were seen (empty: none).
    QString token;
    std::vector<SyncRecord> records;

    friend bool operator==(const SyncState&, const SyncState&) = default;
};

// The side file's content: the account and the state of the last sync.
// While a save is under way it holds two states, the one for the file as
// it is and the one for the file as it is about to be, so that whichever
// of the two a crash leaves on disk, its state is there.
struct SyncStatus
{
    SyncAccount account;
    // None before the first sync; at most two.
    std::vector<SyncState> states;

    // The state written for the file of this digest, nullptr when none was.
    const SyncState* stateFor(std::uint64_t fileDigest) const;
    // The state to go on from when the file matches none: the older one, as
    // it never claims a change of the server's that the file might lack.
    const SyncState* fallbackState() const;

    friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};
