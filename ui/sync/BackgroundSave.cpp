#include "BackgroundSave.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "FileHold.h"
#include "LoadResult.h"
#include "MainWindow.h"
#include "RecoveryRecord.h"
#include "SyncTracking.h"
#include "TableCopy.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {

// How long the window's thread waits for the writing at a time before it
// does what the writing asks of it.
constexpr int WaitSliceMs = 5;

} // namespace

BackgroundSave::BackgroundSave(MainWindow& window, bool fileToo, std::unique_ptr<AddressGrid> room)
    : m_window(window)
    , m_fileToo(fileToo)
    , m_file(window.addressFile())
    , m_allowed(window.loadResult().version)
    , m_generation(window.grid().generation())
    , m_copy(TableCopy::of(window.grid(), std::move(room)))
    , m_liveTracking(window.syncTracking())
    , m_tracking(m_liveTracking ? m_liveTracking->detached() : nullptr)
{
    // Every change from now on comes after the save's note.
    if (RecoveryRecord* record = window.recoveryRecord(); record && fileToo)
        record->markSave();
}

BackgroundSave::~BackgroundSave()
{
    wait();
}

void BackgroundSave::start()
{
    m_thread = QThread::create([this] { write(); });
    m_thread->setObjectName(QStringLiteral("SaveThread"));
    connect(m_thread, &QThread::finished, this, [this] {
        if (!m_done)
            complete();
    });
    m_thread->start();
}

void BackgroundSave::wait()
{
    if (m_done)
        return;
    if (!m_thread)
        start();
    while (!m_thread->wait(QDeadlineTimer(WaitSliceMs)))
        QCoreApplication::sendPostedEvents(&m_calls, QEvent::MetaCall);
    complete();
}

// In the save's thread: only the copies, and the record through the
// window's thread.
void BackgroundSave::write()
{
    try {
        if (!m_fileToo) {
            if (m_tracking)
                m_tracking->unchanged(*m_copy);
            return;
        }
        std::uint64_t digest = 0;
        AddressFile::SaveStringGridToFile(*m_copy, m_file, &m_allowed,
                                          [&](const AddressFile::Written& written) {
                                              digest = written.digest;
                                              noteInRecord(written.size, written.digest);
                                              if (m_tracking)
                                                  m_tracking->saving(*m_copy, written.digest);
                                          });
        if (m_tracking)
            m_tracking->saved();
        m_written = FileVersion::onDisk(m_file, FileVersion());
        m_written.setDigest(digest);
    } catch (...) {
        m_error = std::current_exception();
    }
}

void BackgroundSave::noteInRecord(long long size, std::uint64_t digest)
{
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        &m_calls,
        [&] {
            try {
                if (RecoveryRecord* record = m_window.recoveryRecord())
                    record->saving(size, digest);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

// In the window's thread, once the writing has ended.
void BackgroundSave::complete()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_done = true;
    if (RecoveryRecord* record = m_window.recoveryRecord(); record && m_fileToo)
        record->saveEnded();
    // What the status holds now, also after a failure between its writes.
    if (m_tracking && m_window.syncTracking() == m_liveTracking)
        m_liveTracking->takeOver(std::move(*m_tracking));
    if (!m_error && m_fileToo) {
        // A save by rename put a new file at the path.
        m_window.fileHold().renew();
        // The next save, and "Ja", compare the file with what this one wrote.
        m_window.savedAs(m_written);
    }
    Q_EMIT finished();
}
