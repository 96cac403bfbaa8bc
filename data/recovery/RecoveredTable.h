#pragma once

#include "AbandonedRecord.h"

class AddressGrid;
class FileVersion;

// The table an abandoned record gives back: its changes replayed onto the
// content they were made on, never onto another.
class RecoveredTable final
{
public:
    enum class Outcome
    {
        // The address file as shown holds that content: the changes went
        // onto it.
        OntoTheFile,
        // The content was found elsewhere: the table as the user last saw
        // it took the shown table's place, the file's entries left out.
        AsAWhole,
    };

    // `shown` holds the address file as it was loaded, in version `loaded`,
    // or the sample for a start without a file; nobody records its changes
    // meanwhile. Throws UserError, with `shown` untouched, when the base is
    // lost or can no longer be read as that content.
    static Outcome restore(const AbandonedRecord& record, AddressGrid& shown,
                           const FileVersion& loaded);

    RecoveredTable() = delete;
};
