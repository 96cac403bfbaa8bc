#pragma once

#include "SyncStatus.h"

#include <QString>

#include <memory>
#include <optional>

// Where the sync's password stays between runs: the desktop's secret
// store, never a file. Every call throws UserError (German) when no secret
// store answers.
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

    // The desktop's secret store.
    static std::unique_ptr<PasswordKeeper> desktop();
};
