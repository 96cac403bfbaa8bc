#pragma once

#include <QDateTime>
#include <QString>

// The German texts after a start that found what an earlier run left: a
// save it did not finish, changes it did not save.
class RecoveryReport final
{
public:
    // `lastWritten`: when the last of those changes was recorded;
    // `fileChanged`: the address file is no longer the version they were
    // made on.
    static QString question(const QString& fileName, const QDateTime& lastWritten,
                            bool fileChanged);

    // A save into the file itself was killed half-way and has now been
    // finished from its complete copy.
    static QString saveFinished(const QString& fileName);

    RecoveryReport() = delete;
};
