#include "SyncWindow.h"

#include "AddressGrid.h"
#include "BackgroundSave.h"
#include "ErrorBox.h"
#include "FileChanged.h"
#include "LoadResult.h"
#include "MainWindow.h"
#include "RecoveryRecord.h"
#include "RuntimeFolder.h"
#include "RuntimeLock.h"
#include "SelectedRows.h"
#include "StringGridView.h"
#include "SyncJob.h"
#include "SyncReport.h"
#include "SyncSave.h"
#include "SyncTracking.h"
#include "TableCopy.h"
#include "WindowQuestions.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A table change waits while a dialog is open over the window (the
// editor, the closing question): it comes when the dialog is gone.
constexpr int WaitForDialogMs = 250;
// Changes the crash record writes per turn after a sync: about a
// millisecond's work.
constexpr size_t RecordSlice = 2000;

bool needsPassword(const SyncAccount& account)
{
    return !QUrl(account.bookUrl).isLocalFile();
}

// "Speichern und abgleichen" / "Abbrechen".
bool saveFirst(QWidget& parent)
{
    QMessageBox box(QMessageBox::Question, u"Ordalis"_s,
                    u"Die Tabelle hat Änderungen, die noch nicht gespeichert sind. Abgeglichen "
                    u"wird nur, was gespeichert ist."_s,
                    QMessageBox::NoButton, &parent);
    box.setObjectName(u"SyncUnsaved"_s);
    QPushButton* save = box.addButton(u"Speichern und abgleichen"_s, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(u"Abbrechen"_s, QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == save;
}

// Where the user is in the view: the current cell, the rows selected,
// the scroll position. A change of the table's rows resets the view.
struct ViewPlace
{
    int row = 0;
    int column = 0;
    std::vector<int> selected;
    int top = 0;
    int left = 0;

    static ViewPlace of(const AddressGrid& grid, const StringGridView& view)
    {
        return {grid.Row(), std::max(view.currentIndex().column(), 0), SelectedRows::of(view),
                view.verticalScrollBar()->value(), view.horizontalScrollBar()->value()};
    }

    // The same rows where they are now; a row removed is left out.
    void restore(AddressGrid& grid, StringGridView& view,
                 const std::function<int(int)>& rowAfter) const
    {
        QItemSelectionModel& selection = *view.selectionModel();
        QItemSelection rows;
        for (const int was : selected) {
            const int now = rowAfter(was);
            if (const QModelIndex at = view.indexOf(1, now); now > 0 && at.isValid())
                rows.select(at, at);
        }
        selection.select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (const int now = rowAfter(row); now > 0) {
            grid.syncRow(now);
            if (const QModelIndex at = view.indexOf(1, now); at.isValid())
                selection.setCurrentIndex(at.siblingAtColumn(column),
                                          QItemSelectionModel::NoUpdate);
        }
        view.verticalScrollBar()->setValue(top);
        view.horizontalScrollBar()->setValue(left);
    }
};

} // namespace

SyncWindow::SyncWindow(MainWindow& window, PasswordSource passwords)
    : QObject(&window.widget())
    , m_window(window)
    , m_widget(&window.widget())
    , m_passwords(std::move(passwords))
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_timer(new QTimer(this))
    , m_questions(new WindowQuestions(window.widget()))
{
    m_questions->setParent(this);
    if (window.loadResult().version.exists())
        m_savedGeneration = window.grid().generation();
    m_timer->setObjectName(u"SyncTimer"_s);
    m_timer->setInterval(Interval);
    connect(m_timer, &QTimer::timeout, this, [this] { start(Trigger::Timer); });

    // Window-wide: the edit boxes take neither key for themselves.
    const auto key = [this](const QString& name, const QString& text, const QKeySequence& keys) {
        auto* action = new QAction(text, m_widget);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        m_widget->addAction(action);
        return action;
    };
    connect(key(u"AccountAction"_s, u"Konto für den Abgleich"_s, QKeySequence(u"Ctrl+Shift+K"_s)),
            &QAction::triggered, this, &SyncWindow::accountRequested);
    connect(key(u"SyncAction"_s, u"Jetzt abgleichen"_s, QKeySequence(Qt::Key_F5)),
            &QAction::triggered, this, &SyncWindow::syncNow);

    // Closing, and the window's end, wait for a save that is writing.
    window.beforeClosing([self = QPointer<SyncWindow>(this)] {
        if (self)
            self->waitForSave();
    });

    window.whenStarted([self = QPointer<SyncWindow>(this)] {
        if (self && self->m_window.syncTracking()) {
            self->m_timer->start();
            self->start(Trigger::Start);
        }
    });
}

SyncWindow::~SyncWindow()
{
    // The window goes: a save not begun is not begun now.
    m_saveDue = false;
    waitForSave();
    m_questions->close();
    if (m_thread) {
        // A question the sync waits for stops it instead of being asked;
        // the server's part ends at the latest with the client's timeout.
        while (!m_thread->wait(QDeadlineTimer(20)))
            QCoreApplication::sendPostedEvents(m_questions, QEvent::MetaCall);
        delete m_thread;
    }
}

void SyncWindow::setInterval(std::chrono::milliseconds interval)
{
    m_timer->setInterval(interval);
}

void SyncWindow::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

bool SyncWindow::unsaved() const
{
    return !m_savedGeneration || m_window.grid().generation() != *m_savedGeneration;
}

void SyncWindow::accountChanged(bool hasAccount)
{
    // The save writes the status of the account it began with.
    waitForSave();
    ++m_accountChanges;
    AddressGrid& grid = m_window.grid();
    if (!hasAccount) {
        m_timer->stop();
        m_window.setSyncTracking(nullptr);
        grid.clearRowTags();
        return;
    }
    grid.clearRowTags();
    m_window.setSyncTracking(
        SyncTracking::afterLoad(grid, m_window.addressFile(), m_window.loadResult()));
    if (!m_window.syncTracking())
        return;
    m_timer->start();
    start(Trigger::Key);
}

void SyncWindow::syncNow()
{
    if (!m_window.syncTracking())
        return;
    // The user asks: a refused password is asked for again.
    m_askedAgain = false;
    start(Trigger::Key);
}

void SyncWindow::say(const QString& text)
{
    m_window.setStatusText(text);
}

bool SyncWindow::mayStart(Trigger trigger)
{
    if (running() || !m_window.syncTracking() || m_window.loadFailed())
        return false;
    if (m_window.loadResult().leftOut.any()) {
        // A save would drop what the load left out; "Ja" asks about that.
        if (trigger == Trigger::Key)
            say(u"Abgleich: Die Adressdatei enthält Text, den Ordalis nicht einlesen kann. "
                u"Erst beim Schließen speichern"_s);
        return false;
    }
    if (trigger == Trigger::Timer && QApplication::activeModalWidget())
        return false;
    if (!unsaved())
        return true;
    if (trigger != Trigger::Key || !saveFirst(*m_widget))
        return false;
    try {
        SyncSave::run(m_window);
    } catch (const std::exception& error) {
        ErrorBox::show(error);
        return false;
    }
    m_savedGeneration = m_window.grid().generation();
    return true;
}

void SyncWindow::start(Trigger trigger, std::optional<QString> password)
{
    try {
        begin(trigger, std::move(password));
    } catch (const std::exception& error) {
        // Nothing was sent yet; the status line says why.
        m_job.reset();
        m_lock.reset();
        say(SyncReport::failed(SyncJob::Failure::Other, ErrorBox::textOf(error)));
        Q_EMIT syncEnded();
    }
}

void SyncWindow::begin(Trigger trigger, std::optional<QString> password)
{
    if (!mayStart(trigger))
        return;
    SyncTracking& tracking = *m_window.syncTracking();
    const SyncAccount account = tracking.account();
    const QString folder = RuntimeFolder::make();
    if (!folder.isEmpty()) {
        m_lock = std::make_unique<RuntimeLock>(folder, m_window.addressFile(),
                                               RuntimeLock::SyncByte, RangeLock::Kind::Exclusive);
        if (!m_lock->held()) {
            m_lock.reset();
            say(SyncReport::busyElsewhere());
            Q_EMIT syncEnded();
            return;
        }
    }
    if (!password && needsPassword(account))
        password = m_passwords ? m_passwords(account, false) : std::nullopt;
    if (!password && needsPassword(account)) {
        m_lock.reset();
        say(SyncReport::noPassword());
        Q_EMIT syncEnded();
        return;
    }

    m_trigger = trigger;
    m_jobAccount = m_accountChanges;
    m_password = password.value_or(QString());
    // The memory for the sync's copy of the table is taken in a thread of
    // its own: in fresh memory, the page faults are most of a copy's time.
    const AddressGrid& grid = m_window.grid();
    const int columns = grid.ColCount();
    const int rows = grid.RowCount();
    const qsizetype chars = grid.store().textLength();
    m_thread = QThread::create([this, columns, rows, chars, owner = thread()] {
        try {
            std::unique_ptr<AddressGrid> room = TableCopy::room(columns, rows, chars);
            room->moveToThread(owner);
            m_room = std::move(room);
        } catch (const std::bad_alloc&) {
            // The copy takes fresh memory then.
        }
    });
    m_thread->setObjectName(u"SyncRoomThread"_s);
    connect(m_thread, &QThread::finished, this, [this] { ErrorBox::guard([this] { copy(); }); });
    m_thread->start();
}

void SyncWindow::copy()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    std::unique_ptr<AddressGrid> room = std::move(m_room);
    QString password = std::exchange(m_password, QString());
    // Meanwhile the account may have changed, or the user typed.
    if (m_jobAccount != m_accountChanges || !mayStart(m_trigger)) {
        password.fill(u'\0');
        m_lock.reset();
        Q_EMIT syncEnded();
        return;
    }
    try {
        SyncTracking& tracking = *m_window.syncTracking();
        AddressGrid& grid = m_window.grid();
        SyncOutcome::tagNewRows(grid, tracking.records().size());
        m_copyGeneration = grid.generation();
        m_job = std::make_unique<SyncJob>(tracking.account(), std::move(password),
                                          TableCopy::of(grid, std::move(room)), tracking.records(),
                                          tracking.token(), *m_questions);
    } catch (const std::exception& error) {
        m_job.reset();
        m_lock.reset();
        say(SyncReport::failed(SyncJob::Failure::Other, ErrorBox::textOf(error)));
        Q_EMIT syncEnded();
        return;
    }
    SyncJob* const job = m_job.get();
    m_thread = QThread::create([job] { job->run(); });
    m_thread->setObjectName(u"SyncThread"_s);
    connect(m_thread, &QThread::finished, this, &SyncWindow::finish);
    if (m_trigger == Trigger::Key)
        say(u"Abgleich läuft …"_s);
    m_thread->start();
}

void SyncWindow::finish()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    if (!m_job)
        return;
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(WaitForDialogMs, this, &SyncWindow::finish);
        return;
    }
    // The account changed meanwhile: the outcome belongs to no tracking.
    if (m_jobAccount != m_accountChanges || !m_window.syncTracking()) {
        m_job.reset();
        end();
        return;
    }
    const SyncJob::Failure failure = m_job->failure();
    if (failure == SyncJob::Failure::WrongPassword && !m_askedAgain && m_passwords) {
        // Asked once: a second refusal only says so.
        m_askedAgain = true;
        m_job.reset();
        m_lock.reset();
        if (std::optional<QString> again = m_passwords(m_window.syncTracking()->account(), true)) {
            start(m_trigger, std::move(again));
            return;
        }
        say(SyncReport::failed(failure, {}));
        end();
        return;
    }
    if (!m_job->outcome()) {
        say(SyncReport::failed(failure, m_job->error()));
        m_job.reset();
        end();
        return;
    }
    m_askedAgain = false;
    bool saving = false;
    try {
        saving = apply();
    } catch (const std::exception& error) {
        say(SyncReport::failed(SyncJob::Failure::Other, ErrorBox::textOf(error)));
    }
    // The copy the sync read goes here, the contacts and records of its
    // outcome (thousands of texts to free) in another thread.
    m_room = m_job->takeRoom();
    const std::unique_ptr<AddressGrid> copy = m_job->takeCopy();
    SyncJob* const job = m_job.release();
    try {
        QThreadPool::globalInstance()->start([job] { delete job; });
    } catch (const std::bad_alloc&) {
        delete job;
    }
    if (!saving)
        end();
}

void SyncWindow::end()
{
    m_lock.reset();
    Q_EMIT syncEnded();
}

// The outcome goes into the table as it is now, the user's edits since
// the copy kept; the window's place in it stays.
bool SyncWindow::apply()
{
    AddressGrid& grid = m_window.grid();
    SyncTracking& tracking = *m_window.syncTracking();
    const bool typedMeanwhile = grid.generation() != m_copyGeneration;
    const ViewPlace place = ViewPlace::of(grid, m_window.gridView());

    const quint64 before = grid.generation();
    const SyncOutcome& outcome = *m_job->outcome();
    // Worked out in the sync's thread, for the table as it was copied.
    std::optional<SyncOutcome::Plan> plan = m_job->takePlan();
    if (typedMeanwhile || !plan)
        plan = outcome.plan(grid, m_job->copy());
    const SyncOutcome::Applied applied = outcome.carryOut(grid, std::move(*plan), tracking);
    const auto rowAfter = [&](int row) { return applied.rowAfter(row); };
    const bool changed = grid.generation() != before;
    if (changed) {
        m_window.tableChanged(rowAfter);
        place.restore(grid, m_window.gridView(), rowAfter);
    }

    const SyncSummary& summary = outcome.summary;
    const QTime at = m_clock().time();
    // What the user typed meanwhile is the user's to save or drop.
    if (typedMeanwhile) {
        say(SyncReport::done(summary, at, changed));
        return false;
    }
    // Nothing new on either side: nothing to write.
    if (!changed && tracking.inStep()) {
        say(SyncReport::done(summary, at, false));
        return false;
    }
    m_savedText = SyncReport::done(summary, at, false);
    m_unsavedText = SyncReport::done(summary, at, changed);
    m_saveDue = true;
    m_saveFileToo = changed;
    m_appliedGeneration = grid.generation();
    m_recordNoted = false;
    QTimer::singleShot(0, this, &SyncWindow::nextSaveStep);
    Q_EMIT outcomeApplied();
    return true;
}

void SyncWindow::nextSaveStep()
{
    if (!m_saveDue)
        return;
    // A dialog the user opened meanwhile may hold what the table shows:
    // the save waits until it is closed.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(WaitForDialogMs, this, &SyncWindow::nextSaveStep);
        return;
    }
    if (!m_recordNoted) {
        // Written now, the sync's changes leave the save's note before the
        // file changes no more than the note itself to write; many of them
        // a part per turn.
        RecoveryRecord* const record = m_window.recoveryRecord();
        m_recordNoted = !record || record->flushSome(RecordSlice);
        QTimer::singleShot(0, this, &SyncWindow::nextSaveStep);
        return;
    }
    startSave();
}

void SyncWindow::startSave()
{
    if (!m_saveDue)
        return;
    m_saveDue = false;
    std::unique_ptr<AddressGrid> room = std::move(m_room);
    // The user changed the table since the sync's changes: the table and
    // its changes are the user's to save or drop.
    if (m_window.grid().generation() != m_appliedGeneration) {
        say(m_unsavedText);
        end();
        return;
    }
    // The writing goes on in its thread; the user's keys meanwhile come
    // after it, and the table stays unsaved for them.
    m_save = std::make_unique<BackgroundSave>(m_window, m_saveFileToo, std::move(room));
    connect(m_save.get(), &BackgroundSave::finished, this, &SyncWindow::saveEnded);
    Q_EMIT saveStarted();
    // A close meanwhile may have seen it through already.
    if (m_save && !m_save->started())
        m_save->start();
}

void SyncWindow::saveEnded()
{
    // It may still be on its way out of the signal that called this; as a
    // child it goes with the window at the latest.
    BackgroundSave* const save = m_save.release();
    save->setParent(this);
    save->deleteLater();
    try {
        if (const std::exception_ptr error = save->error())
            std::rethrow_exception(error);
        m_savedGeneration = save->generation();
        say(m_savedText);
    } catch (const FileChanged&) {
        say(SyncReport::notSaved(u"Die Adressdatei wurde außerhalb von Ordalis geändert"_s));
    } catch (const std::exception& error) {
        say(SyncReport::notSaved(ErrorBox::textOf(error)));
    }
    end();
}

void SyncWindow::waitForSave()
{
    // A save due in a later turn is seen through now.
    if (m_saveDue)
        startSave();
    if (m_save)
        m_save->wait();
}
