#pragma once

#include "FileHandle.h"
#include "RecoveryLog.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <set>
#include <vector>

class QDir;

// A recovery record whose writer ended without removing it: the program
// was killed, crashed or lost its session while the table held changes.
// A running copy holds a lock on its own record, so a record that can be
// locked is abandoned. This object keeps that lock, so that no other copy
// starting at the same time offers the same record.
//
// Its changes fit only the content they were made on. Where the address
// file no longer holds it, they are replayed onto that content wherever it
// is still found whole, and never onto another.
class AbandonedRecord final
{
public:
    // Where the content the changes were made on is found.
    enum class Base
    {
        AddressFile,     // the address file as it is now
        PreviousVersion, // the backup a later save kept (".bak")
        OwnCopy,         // the copy the record kept when it began
        Sample,          // the sample table of a start without a file
        Lost,            // nowhere: the changes fit no content there is
    };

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
    // Where the record whose name ends in `random` keeps its copy of the
    // content it began on.
    static QString ownCopyPath(const QString& home, QStringView random);

    const QString& path() const noexcept { return m_path; }
    // When the last change was written into the record.
    const QDateTime& lastWritten() const noexcept { return m_lastWritten; }
    // The changes that apply to the base, in order: where a save wrote the
    // base's content, only those after that save.
    const RecoveryLog::Parsed& content() const noexcept { return m_content; }

    Base base() const noexcept { return m_base; }
    // The file the base is read from, and its content's size and digest;
    // no content for the sample and for a start without a file that still
    // has none.
    const QString& baseFile() const noexcept { return m_baseFile; }
    const std::optional<WholeFile::Digest>& baseContent() const noexcept { return m_baseContent; }
    // Whether the base is the content the record began on, not one that a
    // save during its run wrote.
    bool baseIsStart() const noexcept { return m_baseIsStart; }
    const QString& ownCopy() const noexcept { return m_ownCopy; }

    // Deletes the record and its copy; its changes are gone.
    void remove();
    // Hands over the open, locked record to a writer that goes on with it.
    FileHandle take() { return std::move(m_file); }

private:
    AbandonedRecord() = default;

    template<typename Current>
    static void findIn(const QString& home, const QString& addressFile, Current& current,
                       std::vector<AbandonedRecord>& found);
    // Opens and reads the record at `path`, which must be the user's own
    // regular file, a record by its content, and held by no running copy;
    // false when it is not one to offer.
    bool open(const QString& path, const QString& ownCopy, bool settingUp);
    // Removes the copies that `copies` names whose record is gone.
    static void removeCopiesWithoutRecord(const QString& home, const QDir& folder,
                                          const QString& copyPrefix, const QStringList& copies,
                                          const std::set<QString>& randoms);
    template<typename Current>
    void chooseBase(const QString& addressFile, Current& current);
    // Takes `content` of `file` as the base where the changes fit it.
    bool takeBase(Base base, const QString& file, const WholeFile::Digest& content);

    QString m_path;
    QString m_ownCopy;
    FileHandle m_file;
    QDateTime m_lastWritten;
    RecoveryLog::Parsed m_content;
    Base m_base = Base::Lost;
    QString m_baseFile;
    std::optional<WholeFile::Digest> m_baseContent;
    bool m_baseIsStart = true;
};
