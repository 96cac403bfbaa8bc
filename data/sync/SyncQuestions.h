#pragma once

#include "CardPatch.h"
#include "Contact.h"
#include "DeletionGuard.h"

// What a sync asks whoever runs it, where the answer is the user's: which
// version of a contact changed on both sides to stay, and whether to go on
// when the guard finds it would delete much. The command line keeps both
// versions and goes on only with --force; the window asks.
//
// A sync run off the window's thread calls these from its own thread; the
// answer may take as long as the user does.
class SyncQuestions
{
public:
    virtual ~SyncQuestions() = default;

    enum class Version
    {
        // The cells as they are here go to the server.
        Mine,
        // The server's cells come into the table.
        Server,
        // The row keeps its cells; the server's version becomes an entry
        // of its own, here and on the server.
        Both,
    };

    // One contact whose `cells` were changed here and on the server since
    // the last sync, to different texts; both in the address file's form.
    struct Conflict
    {
        Contact here;
        Contact server;
        CardPatch::Cells cells{};
    };
    virtual Version conflict(const Conflict& conflict) = 0;

    // The guard tripped: true goes on all the same.
    virtual bool deleteAnyway(const DeletionGuard::Deletions& deletions) = 0;
};

// The command line's answers: both versions kept, and deletions only when
// the user said so beforehand (--force).
class KeepBoth final : public SyncQuestions
{
public:
    explicit KeepBoth(bool force)
        : m_force(force)
    {}

    Version conflict(const Conflict&) override { return Version::Both; }
    bool deleteAnyway(const DeletionGuard::Deletions&) override { return m_force; }

private:
    bool m_force;
};
