#pragma once

#include "AbandonedRecord.h"

#include <QString>

#include <vector>

class AddressGrid;
class RecoveryRecord;
class MainWindow;

// What a start does about an earlier run that ended without closing: it
// finishes a save that run was killed in, before the file is read, and
// over the shown window says so and offers the changes it left unsaved.
class StartRecovery final
{
public:
    explicit StartRecovery(MainWindow& window)
        : m_window(window)
    {}

    // Before the load. Throws FileError when the save could not be finished.
    void finishInterruptedSave(const QString& addressFile);
    // After the load: looks for records of unsaved changes and clears what
    // killed saves left. Until the offer is made, `record` hears nothing.
    void prepare(const QString& addressFile, AddressGrid& grid, RecoveryRecord& record);
    // Whether the note or the offer waits for the shown window.
    bool pending() const noexcept { return m_saveFinished || !m_abandoned.empty(); }
    // Over the shown window: the note, then the offer. True when changes
    // were restored into the table.
    bool run(AddressGrid& grid, RecoveryRecord& record);

private:
    MainWindow& m_window;
    std::vector<AbandonedRecord> m_abandoned;
    bool m_saveFinished = false;
};
