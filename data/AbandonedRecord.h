#pragma once

#include "FileHandle.h"
#include "RecoveryLog.h"

#include <QDateTime>
#include <QString>

#include <vector>

// A recovery record whose writer ended without removing it: the program
// was killed, crashed or lost its session while the table held changes.
// A running copy holds a lock on its own record, so a record that can be
// locked is abandoned. This object keeps that lock, so that no other copy
// starting at the same time offers the same record.
class AbandonedRecord final
{
public:
    // The records of the address file `addressFile` that hold changes it
    // lacks, newest first, beside it and in the state folder. A record
    // whose changes a save has since put into the file as it is now, and
    // one without any change, is removed on the way; so is one whose writer
    // died while setting it up. Records of running copies, of other users
    // and files that are no record are not touched. A record others may
    // read is made private before it is read.
    static std::vector<AbandonedRecord> find(const QString& addressFile);

    // Where the records whose side-file home is `home` lie, up to their
    // random part: hidden files beside it.
    static QString namePrefix(const QString& home);

    const QString& path() const noexcept { return m_path; }
    // When the last change was written into the record.
    const QDateTime& lastWritten() const noexcept { return m_lastWritten; }
    const RecoveryLog::Parsed& content() const noexcept { return m_content; }

    // Deletes the record; its changes are gone.
    void remove();
    // Hands over the open, locked record to a writer that goes on with it.
    FileHandle take() { return std::move(m_file); }

private:
    AbandonedRecord() = default;

    template<typename Current>
    static void findIn(const QString& home, const QString& addressFile, Current& current,
                       std::vector<AbandonedRecord>& found);

    QString m_path;
    FileHandle m_file;
    QDateTime m_lastWritten;
    RecoveryLog::Parsed m_content;
};
