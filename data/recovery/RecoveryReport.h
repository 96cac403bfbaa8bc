#pragma once

#include <QDateTime>
#include <QString>

// The German texts after a start that found what an earlier run left: a
// save it did not finish, changes it did not save.
class RecoveryReport final
{
public:
    // What restoring the changes would do.
    enum class Restore
    {
        OntoTheFile, // the address file still holds what they were made on
        AsAWhole,    // the file has changed: the table comes back as it was
        Impossible,  // the file has changed, and what they were made on is gone
    };

    // The question before restoring the changes last recorded at
    // `lastWritten`.
    static QString question(const QString& fileName, const QDateTime& lastWritten, Restore restore);

    // A save into the file itself was killed half-way and has now been
    // finished from its complete copy.
    static QString saveFinished(const QString& fileName);

    // Why a command that would change the address file does not run while
    // an earlier run's changes wait, and how to go on all the same
    // (`option`).
    static QString changesWaiting(const QString& fileName, const QDateTime& lastWritten,
                                  const QString& option);

    // The content the changes were made on changed at the very moment they
    // were to be restored, or is gone.
    static QString baseChanged(const QString& file);
    static QString baseLost(const QString& record);

    RecoveryReport() = delete;
};
