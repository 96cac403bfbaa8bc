#pragma once

#include <vector>

class AbandonedRecord;
class RecoveryRecord;
class MainWindow;

// After a start that found changes an earlier run left unsaved: asks for
// each such record, newest first, whether to restore it, until one is
// restored. A restored record becomes this run's record; one the user
// drops is deleted; the rest wait for a later start, also one whose
// changes fit no content there is, which the user can only keep or drop.
class RecoveryOffer final
{
public:
    // True when a record was restored into the window's table.
    static bool run(MainWindow& window, std::vector<AbandonedRecord>& records,
                    RecoveryRecord& record);

    RecoveryOffer() = delete;
};
