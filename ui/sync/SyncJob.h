#pragma once

#include "SyncOutcome.h"
#include "SyncStatus.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class AddressGrid;
class SyncQuestions;

// The part of one sync that runs off the window's thread: it opens the
// account's address book and decides the sync on a copy of the table,
// talking to the server as long as that takes. The table itself is left
// to the window's thread. The job is made there, run once in a thread of
// its own, and read there again when the thread has finished.
class SyncJob final
{
public:
    enum class Failure
    {
        None,
        // The server refused the user name or the password.
        WrongPassword,
        // No connection, or the server stopped answering.
        Unreachable,
        // The deletion guard tripped and the user did not go on.
        Refused,
        Other,
    };

    SyncJob(const SyncAccount& account, QString password, std::unique_ptr<AddressGrid> copy,
            std::vector<SyncRecord> records, QString token, SyncQuestions& questions);
    ~SyncJob();
    SyncJob(const SyncJob&) = delete;
    SyncJob& operator=(const SyncJob&) = delete;

    // Never throws: what went wrong is kept for the window.
    void run() noexcept;

    const AddressGrid& copy() const { return *m_copy; }
    // Set when the sync was decided.
    const std::optional<SyncOutcome>& outcome() const { return m_outcome; }
    // With the outcome, where memory allowed: how it applies to the table
    // as copied, for a table nobody changed since the copy.
    std::optional<SyncOutcome::Plan> takePlan();
    // With the outcome, where memory allowed: room for the save's copy of
    // the table after the sync, its memory taken in the sync's thread.
    std::unique_ptr<AddressGrid> takeRoom();
    // The copy, for the thread it belongs to; copy() is void then.
    std::unique_ptr<AddressGrid> takeCopy();
    Failure failure() const { return m_failure; }
    // The German text of what went wrong.
    const QString& error() const { return m_error; }

private:
    // What the window's thread would otherwise do after the sync, done
    // here while it is free to wait.
    void prepareApply() noexcept;

    SyncAccount m_account;
    QString m_password;
    std::unique_ptr<AddressGrid> m_copy;
    std::vector<SyncRecord> m_records;
    QString m_token;
    SyncQuestions& m_questions;

    std::optional<SyncOutcome> m_outcome;
    std::optional<SyncOutcome::Plan> m_plan;
    std::unique_ptr<AddressGrid> m_room;
    Failure m_failure = Failure::None;
    QString m_error;
};
