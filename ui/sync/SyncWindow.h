#pragma once

#include "SyncStatus.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AddressGrid;
class BackgroundSave;
class MainWindow;
class QThread;
class QTimer;
class QWidget;
class RuntimeLock;
class SyncJob;
class WindowQuestions;

// The sync while the window is open: once after the start, on F5 ("Jetzt
// abgleichen") and every 15 minutes, each time only while the table holds
// no unsaved changes (F5 offers to save them first). The server's work
// runs in a thread of its own on a copy of the table; the table changes
// afterwards, from the event loop, between two keystrokes, and is saved
// as "Ja" saves it. The status line says how it went. Ctrl+Shift+K asks
// for the account's dialog (accountRequested()).
//
// Without an account none of this runs, and the window stays as it is.
class SyncWindow final : public QObject
{
    Q_OBJECT

public:
    // The account's password: the one kept, else asked (`wrong`: the
    // server refused the last one). Nullopt: none to be had.
    using PasswordSource = std::function<std::optional<QString>(const SyncAccount&, bool wrong)>;
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::milliseconds Interval = std::chrono::minutes(15);

    SyncWindow(MainWindow& window, PasswordSource passwords);
    ~SyncWindow() override;

    // For the suites: another interval, another clock.
    void setInterval(std::chrono::milliseconds interval);
    void setClock(Clock clock);

    // From the start of a sync until the table has its outcome, saved.
    bool running() const noexcept
    {
        return m_thread != nullptr || m_job != nullptr || m_save != nullptr || m_saveDue;
    }
    // While the sync's save writes in a thread of its own.
    bool saving() const noexcept { return m_save != nullptr; }
    // Whether the table holds changes that no save wrote.
    bool unsaved() const;

Q_SIGNALS:
    void accountRequested();
    // One sync ended, however it ended (or was not begun for a reason the
    // status line tells).
    void syncEnded();
    // The sync's outcome is in the table, and a save follows in a later
    // turn (for the suites: the user's keys from here on come before the
    // save takes its copy).
    void outcomeApplied();
    // The sync's save took its copy of the table and is about to write it
    // (for the suites: the user's keys from here on come after the save).
    void saveStarted();

public Q_SLOTS:
    // The account was set up (true) or removed: the window's tracking
    // follows, and a new account syncs at once.
    void accountChanged(bool hasAccount);
    // F5.
    void syncNow();

private:
    enum class Trigger
    {
        Start,
        Key,
        Timer,
    };

    void start(Trigger trigger, std::optional<QString> password = std::nullopt);
    void begin(Trigger trigger, std::optional<QString> password);
    bool mayStart(Trigger trigger);
    // Once the room for it is taken: the table's copy, and the sync's
    // thread started on it.
    void copy();
    void finish();
    // True when a save follows (saveEnded() then ends the sync).
    bool apply();
    // The save's part of the window's thread, a step per turn of the event
    // loop so that keys typed meanwhile come between the steps: the crash
    // record takes the sync's changes, then the save takes its copy
    // (startSave(), also at once where the save cannot wait).
    void nextSaveStep();
    void startSave();
    void saveEnded();
    void waitForSave();
    void say(const QString& text);
    void end();

    MainWindow& m_window;
    QWidget* m_widget;
    PasswordSource m_passwords;
    Clock m_clock;
    QTimer* m_timer;
    WindowQuestions* m_questions;

    QThread* m_thread = nullptr;
    std::unique_ptr<SyncJob> m_job;
    std::unique_ptr<RuntimeLock> m_lock;
    std::unique_ptr<BackgroundSave> m_save;
    // What the status line says once the save has ended, or when a change
    // of the user's came before it.
    QString m_savedText;
    QString m_unsavedText;
    // Between the outcome applied and the save begun.
    bool m_saveDue = false;
    // Memory for the next copy of the table (TableCopy::room): the sync's,
    // made in m_thread from begin() to copy(), or the save's, which the
    // sync made for it.
    std::unique_ptr<AddressGrid> m_room;
    // From begin() to copy(): the password for the sync.
    QString m_password;
    bool m_recordNoted = false;
    bool m_saveFileToo = false;
    quint64 m_appliedGeneration = 0;
    Trigger m_trigger = Trigger::Start;
    // The table's generation when it was last loaded or saved; none while
    // it holds what no file had (the first run's sample).
    std::optional<quint64> m_savedGeneration;
    quint64 m_copyGeneration = 0;
    // The server refused a password and the user was asked once.
    bool m_askedAgain = false;
    // Counts the accounts set up and removed; a sync's outcome is applied
    // only to the tracking it started from.
    int m_accountChanges = 0;
    int m_jobAccount = 0;
};
