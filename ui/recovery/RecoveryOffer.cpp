/*
 * Goes through the records in the order given, with one modal box for each, and stops at the first
 * that is restored. What a record's changes are based on decides the box's icon, text and first
 * button. The answer then deletes the record, leaves it alone, or puts its changes into the grid
 * and hands it to the current run's record.
 */
#include "RecoveryOffer.h"

#include "AbandonedRecord.h"
#include "AddressGrid.h"
#include "ErrorBox.h"
#include "LoadResult.h"
#include "MainWindow.h"
#include "RecoveredTable.h"
#include "RecoveryRecord.h"
#include "RecoveryReport.h"
#include "UserError.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

RecoveryReport::Restore whatRestoringDoes(const AbandonedRecord& record)
{
    switch (record.base()) {
    case AbandonedRecord::Base::AddressFile:
        return RecoveryReport::Restore::OntoTheFile;
    case AbandonedRecord::Base::Lost:
        return RecoveryReport::Restore::Impossible;
    default:
        return RecoveryReport::Restore::AsAWhole;
    }
}

} // namespace

bool RecoveryOffer::run(MainWindow& window, std::vector<AbandonedRecord>& records,
                        RecoveryRecord& record)
{
    for (AbandonedRecord& found : records) {
        const RecoveryReport::Restore restoring = whatRestoringDoes(found);
        const bool possible = restoring != RecoveryReport::Restore::Impossible;

        QMessageBox box(
            possible ? QMessageBox::Question : QMessageBox::Warning, QStringLiteral("Ordalis"),
            RecoveryReport::question(window.addressFile(), found.lastWritten(), restoring),
            QMessageBox::NoButton, &window.widget());
        box.setObjectName(QStringLiteral("RecoveryQuestion"));
        // One button plays both parts, restoring or merely keeping, so the code below first tests
        // the click and then `possible`.
        QPushButton* keep = box.addButton(possible ? QStringLiteral("&Wiederherstellen")
                                                   : QStringLiteral("&Aufbewahren"),
                                          QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("&Verwerfen"), QMessageBox::DestructiveRole);
        box.setDefaultButton(keep);
        // Dismissing the box must not delete anybody's work.
        box.setEscapeButton(keep);
        box.exec();

        // Esc counts as `keep`, so a record is deleted only on an explicit "Verwerfen".
        if (box.clickedButton() != keep) {
            found.remove();
            continue;
        }
        if (!possible)
            continue; // left for a later start
        RecoveredTable::Outcome outcome;
        try {
            outcome = RecoveredTable::restore(found, window.grid(), window.loadResult().version);
        } catch (const UserError& error) {
            // A record that fails to restore is not removed; the loop goes on to offer the next
            // one.
            ErrorBox::show(error);
            continue;
        }
        // A table that is not the file's asks before it is saved over it,
        // as after any outside change.
        if (outcome == RecoveredTable::Outcome::AsAWhole)
            window.restoredFrom(found.content().baseline);
        // Adopted only after the restore succeeded; returning here leaves the remaining records
        // untouched.
        record.adopt(found);
        return true;
    }
    return false;
}
