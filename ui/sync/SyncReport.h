#pragma once

#include "SyncJob.h"
#include "SyncSummary.h"

#include <QString>

class QTime;

// What the status line says after a sync: "Abgeglichen 14:32: 2 neu,
// 1 geändert" and what else happened, or why there was none.
class SyncReport final
{
public:
    SyncReport() = delete;

    // `unsaved`: the table holds the sync's changes but was not saved
    // (the user typed meanwhile, or the file changed elsewhere).
    static QString done(const SyncSummary& summary, const QTime& at, bool unsaved);
    static QString failed(SyncJob::Failure failure, const QString& error);
    static QString busyElsewhere();
    static QString notSaved(const QString& reason);
    static QString noPassword();
};
