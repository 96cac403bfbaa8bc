/*
 * Looks up the abandoned records of an address file and throws when one is left, quoting the
 * newest, which find() puts first.
 */
#include "RecoveryGuard.h"

#include "AbandonedRecord.h"
#include "RecoveryReport.h"
#include "UserError.h"

void RecoveryGuard::refuseWhileChangesWait(const QString& addressFile, const QString& option)
{
    const std::vector<AbandonedRecord> waiting = AbandonedRecord::find(addressFile);
    if (!waiting.empty())
        throw UserError(
            RecoveryReport::changesWaiting(addressFile, waiting.front().lastWritten(), option));
}
