#pragma once

#include "FileVersion.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>

class AddressGrid;
class MainWindow;
class QThread;
class SyncTracking;

// The sync's save, as "Ja" writes it, with the writing in a thread of its
// own: the window's thread takes a copy of the table and of the status
// and marks the crash record's place, and goes on with the user's keys
// while the file and the status are written and synced to disk. The one
// step the crash record must hear before the file changes (a short note)
// is made in the window's thread, which the writing waits for; the
// window's claim and the version "Ja" compares with follow when the
// writing has ended. A failure leaves the file and the status as they
// were, and the table unsaved.
//
// Without a change of the table (`fileToo` false) only the status is
// written, for the file as it is. The copy goes into `room` where given
// (TableCopy::room).
class BackgroundSave final : public QObject
{
    Q_OBJECT

public:
    BackgroundSave(MainWindow& window, bool fileToo, std::unique_ptr<AddressGrid> room = nullptr);
    // Waits for the writing, as wait() does.
    ~BackgroundSave() override;

    void start();
    bool started() const noexcept { return m_thread != nullptr || m_done; }
    // Until the writing has ended (started first where it was not), the
    // window's part done meanwhile; then finished() as from the event loop.
    void wait();
    bool done() const noexcept { return m_done; }

    // The table's generation when its copy was taken: what the file holds
    // after a save that succeeded.
    quint64 generation() const noexcept { return m_generation; }
    // After finished(): what stopped the save, or null.
    std::exception_ptr error() const noexcept { return m_error; }

Q_SIGNALS:
    void finished();

private:
    void write();
    void noteInRecord(long long size, std::uint64_t digest);
    void complete();

    MainWindow& m_window;
    const bool m_fileToo;
    const QString m_file;
    const FileVersion m_allowed;
    const quint64 m_generation;
    std::unique_ptr<AddressGrid> m_copy;
    SyncTracking* m_liveTracking;
    std::unique_ptr<SyncTracking> m_tracking;
    // Receives the calls the writing makes in the window's thread.
    QObject m_calls;
    QThread* m_thread = nullptr;
    FileVersion m_written;
    std::exception_ptr m_error;
    bool m_done = false;
};
