/*
 * Walks through the abandoned records in the order given and asks about each; a dropped one is
 * removed and the next comes up, while a restored one is replayed into the grid and ends the loop,
 * leaving later records untouched.
 */
#include "RecoveryOffer.h"

#include "AbandonedRecord.h"
#include "AddressGrid.h"
#include "RecoveryRecord.h"
#include "RecoveryReport.h"
#include "Unit1.h"

#include <QMessageBox>
#include <QPushButton>

bool RecoveryOffer::run(TForm1& form, std::vector<AbandonedRecord>& records, RecoveryRecord& record)
{
    for (AbandonedRecord& found : records) {
        const FileVersion& baseline = found.content().baseline;
        // The question differs when the file loaded now is not the version the recorded changes
        // were based on.
        const bool fileChanged = !baseline.sameAs(form.loadResult().version);

        QMessageBox box(QMessageBox::Question, QStringLiteral("Ordalis"),
                        RecoveryReport::question(form.DateiX, found.lastWritten(), fileChanged),
                        QMessageBox::NoButton, &form);
        box.setObjectName(QStringLiteral("RecoveryQuestion"));
        QPushButton* restore =
            box.addButton(QStringLiteral("&Wiederherstellen"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("&Verwerfen"), QMessageBox::DestructiveRole);
        box.setDefaultButton(restore);
        // Dismissing the box must not delete anybody's work.
        box.setEscapeButton(restore);
        box.exec();

        if (box.clickedButton() != restore) {
            found.remove();
            continue;
        }
        {
            // The block ends the grid update before the form is told of the restore.
            AddressGrid::Update update(form.grid());
            RecoveryLog::replay(found.content().changes, form.grid());
        }
        // The baseline is a reference into the found record, so it is used before adopt() is given
        // that record.
        form.restoredFrom(baseline);
        record.adopt(found);
        return true;
    }
    return false;
}
