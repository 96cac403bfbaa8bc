#pragma once

#include "SyncStatus.h"

#include <QStringList>

#include <vector>

class AddressGrid;

// Which row of the table stands for which contact of the sync status. The
// rows carry it as their tag (record i as tag i + 1) while Ordalis holds
// the table; the status keeps it between runs as the row each contact has
// in the file as a load gives it, with what that row held.
class RowIdentity final
{
public:
    RowIdentity() = delete;

    // Tags the rows of a table just loaded with the records of a status.
    // Where the status was written for this very file (`sameFile`), each
    // contact is found at its row, as long as that row holds what was
    // saved. A contact the status could not place, and every contact of a
    // file changed elsewhere, is paired with a row nobody has yet: the
    // first with the same five cells, else the first with the same name.
    //
    // Returns the records with their places as found: Row for a contact
    // whose row is tagged now, Unlocated for one that found none;
    // DeletedHere stays.
    static std::vector<SyncRecord> attach(AddressGrid& grid, std::vector<SyncRecord> records,
                                          bool sameFile);

    // The records as a save of the table leaves them: a tagged row that
    // holds text gives its contact the place a load of the saved file will
    // give it, and what it holds in the file's form; a contact whose row
    // was removed or emptied is deleted here. The others stay as they are.
    static std::vector<SyncRecord> placed(const AddressGrid& grid, std::vector<SyncRecord> records);

    // What the grid carries for the tags (AddressGrid::setTagUids): each
    // record's UID, so that an export gives a row the UID its contact has
    // on the server.
    static QStringList uidsOf(const std::vector<SyncRecord>& records);

    static std::uint32_t tagOf(size_t record) { return std::uint32_t(record + 1); }
    static size_t recordOf(std::uint32_t tag) { return size_t(tag) - 1; }
};
