/*
 * Carries recovery across a start in three steps that must run in order: finishing a torn save
 * before the load, collecting records after it, and asking once the window shows. m_saveFinished
 * and m_abandoned hold what the first two steps found, and `run` uses them up.
 */
#include "StartRecovery.h"

#include "AddressGrid.h"
#include "InPlaceCopy.h"
#include "MainWindow.h"
#include "RecoveryOffer.h"
#include "RecoveryRecord.h"
#include "RecoveryReport.h"
#include "SideFiles.h"

#include <QMessageBox>

void StartRecovery::finishInterruptedSave(const QString& addressFile)
{
    // A save killed half-way is finished before anything reads the torn
    // file.
    m_saveFinished = InPlaceCopy::finishInterrupted(addressFile);
}

void StartRecovery::prepare(const QString& addressFile, AddressGrid& grid, RecoveryRecord& record)
{
    m_abandoned = AbandonedRecord::find(addressFile);
    // What a killed save left: full copies of the address data.
    SideFiles::removeLeftovers(addressFile);
    if (m_abandoned.empty())
        grid.setJournal(&record);
}

bool StartRecovery::run(AddressGrid& grid, RecoveryRecord& record)
{
    if (m_saveFinished) {
        // Cleared before the box opens, so the note is shown once.
        m_saveFinished = false;
        QMessageBox box(QMessageBox::Information, QStringLiteral("Ordalis"),
                        RecoveryReport::saveFinished(m_window.addressFile()), QMessageBox::Ok,
                        &m_window.widget());
        box.setObjectName(QStringLiteral("SaveFinishedNote"));
        box.exec();
    }
    if (m_abandoned.empty())
        return false;
    const bool restored = RecoveryOffer::run(m_window, m_abandoned, record);
    m_abandoned.clear();
    // With records found, `prepare` left the journal unset; it is connected here whether or not
    // one was restored.
    grid.setJournal(&record);
    return restored;
}
