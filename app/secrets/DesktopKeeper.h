#pragma once

#include "PasswordKeeper.h"
#include "SecretStore.h"

// The desktop's secret store as the password keeper of the command line and
// the window, from any thread (each call blocks until the store answers).
class DesktopKeeper final : public PasswordKeeper
{
public:
    void check() override;
    void save(const SyncAccount& account, const QString& password) override;
    std::optional<QString> load(const SyncAccount& account) override;
    void remove(const SyncAccount& account) override;

private:
    SecretStore m_store;
};
