#pragma once

#include "UserError.h"

#include <QtGlobal>

// Stops a sync that would delete much: more than 10 entries and more than
// a tenth of the book on one side, or every entry here because the
// server's book is suddenly empty. A deleted book is rarely what the user
// meant; it is more often a server that answered from an empty folder.
class DeletionGuard final
{
public:
    DeletionGuard() = delete;

    static constexpr int Count = 10;

    struct Deletions
    {
        int here = 0;
        int onServer = 0;
        // The entries in the file, and the contacts the last sync knew.
        qsizetype entries = 0;
        qsizetype contacts = 0;
        // The server holds no card at all now.
        bool serverEmpty = false;
    };

    // The sync stopped at the guard, before it wrote anything.
    class Refused final : public UserError
    {
    public:
        using UserError::UserError;
    };

    // Whether these deletions stop the sync unless someone says otherwise.
    static bool trips(const Deletions& deletions);
    // Throws Refused naming the counts where the guard trips, unless `force`.
    static void check(const Deletions& deletions, bool force);
};
