#pragma once

#include "FileHandle.h"
#include "FileVersion.h"
#include "GridJournal.h"
#include "RecoveryLog.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class AbandonedRecord;

// Keeps the table's changes that are not in the address file in a hidden
// record beside it, so that a crash, a power cut or a killed session
// loses none of them. Beside the record lies a copy of the content the
// changes were made on, so that they can be replayed onto it even after
// other programs changed the file. Changes wait in memory and are appended to the
// record by a short timer, never on the keystroke itself; typing into one
// cell keeps only its latest text. The record appears with the first
// change and stays locked while this program runs, so that other copies
// leave it alone. A normal end removes it (discard()); anything else
// leaves it for the next start.
class RecoveryRecord final : public QObject, public GridJournal
{
    Q_OBJECT

public:
    static constexpr int FlushDelayMs = 1000;

    // For changes to the table that was loaded from `addressFile` in the
    // version `baseline` (absent: the first-run sample).
    RecoveryRecord(const QString& addressFile, const FileVersion& baseline,
                   QObject* parent = nullptr);
    ~RecoveryRecord() override;

    // Goes on with a restored record: its intact changes stay, and later
    // ones follow them, against the record's own baseline.
    void adopt(AbandonedRecord& record);

    void cellChanged(int col, int row, QStringView text) override;
    void rowCountChanged(int from, int to) override;
    void dataRowsPermuted(const std::vector<int>& order) override;

    // Writes what waits now; the timer calls it. The first write also
    // copies the file the changes are made on.
    void flush();
    // The same for the oldest `changes` of what waits, the rest left to
    // the timer: a long run of changes written a part at a time, between
    // other work. True when nothing waits any more.
    bool flushSome(size_t changes);
    // A save is about to put this content in the file's place: noted,
    // and on disk before the file changes, so that a record the program
    // leaves behind after the save is known to be in the file already.
    // Throws FileError (or bad_alloc) when the note cannot be made
    // durable: the save must then stop before the file changes.
    void saving(long long size, std::uint64_t digest);
    // A save took its copy of the table now and writes it elsewhere: the
    // note saving() makes goes here, before every change that comes after
    // this, and until then nothing is written, so that no later change is
    // taken for part of the save. saveEnded() drops a mark that no note
    // followed (a save that failed first).
    void markSave();
    void saveEnded();
    // The changes are saved or dropped: the record goes.
    void discard();

    // The record's path, empty while nothing was written.
    const QString& path() const noexcept { return m_path; }
    bool hasPendingChanges() const noexcept { return !m_pending.empty(); }
    void setFlushDelay(int milliseconds) { m_timer.setInterval(milliseconds); }

private:
    bool open();
    void schedule();
    // Copies `from` as the record's own copy of the content its changes
    // are made on, where its bytes are that content.
    void keepOwnCopy(const QString& from) noexcept;
    // Appends what waits and syncs it; 0, or the errno that stopped it
    // (ENOMEM when there was no memory to put it into words).
    int writePending(size_t limit = SIZE_MAX);
    // Runs `work`, which takes a change, unless a change found no room
    // before; one that finds none now ends the record there.
    template<typename Work>
    void whileComplete(Work&& work);

    QString m_addressFile;
    FileVersion m_baseline;
    QString m_path;
    QString m_ownCopy;
    FileHandle m_file;
    long long m_size = 0;
    bool m_unavailable = false;
    // A change found no room: nothing after it is recorded.
    bool m_incomplete = false;
    std::vector<RecoveryLog::Change> m_pending;
    // Where in m_pending a save's note goes (markSave()).
    std::optional<size_t> m_saveMark;
    QTimer m_timer;
};
