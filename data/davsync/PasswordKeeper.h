#pragma once

#include "SyncStatus.h"

#include <QString>

#include <optional>

// Where the sync's password stays between runs: the desktop's secret
// store, never a file. Every call of a keeper over a secret store throws
// UserError (German) when none answers.
class PasswordKeeper
{
public:
    virtual ~PasswordKeeper() = default;

    // Whether a secret store answers at all (a desktop may first ask to
    // unlock it): throws where none does.
    virtual void check() = 0;
    virtual void save(const SyncAccount& account, const QString& password) = 0;
    // nullopt when none is stored for the account.
    virtual std::optional<QString> load(const SyncAccount& account) = 0;
    virtual void remove(const SyncAccount& account) = 0;

    // The name every keeper keeps an account's password under: its user
    // and address book, so that another book of the same user, set up for
    // another address file, keeps a password of its own, and the window
    // and the command line find each other's.
    static QString entryName(const SyncAccount& account);
};
