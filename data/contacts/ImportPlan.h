#pragma once

#include "DuplicateCheck.h"
#include "ImportSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

class ReadProgress;

// What importing some files into an address book would do, worked out
// before anything changes: for each file the contacts it holds, which of
// them are new, which are already there, which hold characters the
// address file's code page lacks, and what could not come along.
class ImportPlan final
{
public:
    struct File
    {
        ImportSummary summary;
        // Parallel to summary.contacts.
        QList<bool> duplicate;
        int newCount = 0;
        int lossyCount = 0;
        // Set instead of the above when the file could not be read.
        QString error;

        // What the file had that is no contact: photos and other binary
        // values, and lines that could not be read.
        qint64 skipped() const { return summary.skippedBinary + summary.unreadableLines.count(); }
    };

    // Reads the files; a file that cannot be read, or not in the memory
    // there is, is noted, not thrown. Only a cancel through `progress`
    // ends it early (ReadProgress::Cancelled), in the reading or the
    // checking.
    static ImportPlan fromFiles(const QStringList& paths, const QList<Contact>& existing,
                                ReadProgress* progress = nullptr);
    static ImportPlan fromSummaries(QList<ImportSummary> summaries, const QList<Contact>& existing,
                                    const ReadProgress* progress = nullptr);

    const QList<File>& files() const { return m_files; }
    // The contacts to add, in file order; duplicates too when asked.
    QList<Contact> contacts(bool withDuplicates) const;
    bool anyReadable() const;

    // The German words for a file, which the window's question and the
    // command line's report put together each in its own way:
    // "3 Kontakte gefunden, 2 neu, 1 bereits vorhanden";
    static QString headline(const File& file);
    // what changes on the way and what was left out, one line each;
    static QStringList notes(const File& file);
    // the error alone for a file that could not be read, else the
    // headline and the notes.
    static QStringList describe(const File& file);

private:
    QList<File> m_files;
};
