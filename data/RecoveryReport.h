#pragma once

#include <QDateTime>
#include <QString>

// The German text of the question after a start that found unsaved
// changes of an earlier run.
class RecoveryReport final
{
public:
    // `lastWritten`: when the last of those changes was recorded;
    // `fileChanged`: the address file is no longer the version they were
    // made on.
    static QString question(const QString& fileName, const QDateTime& lastWritten,
                            bool fileChanged);

    RecoveryReport() = delete;
};
