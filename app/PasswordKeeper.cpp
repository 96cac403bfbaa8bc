#include "PasswordKeeper.h"

#include "SecretStore.h"

using namespace Qt::StringLiterals;

namespace {

// The desktop's secret store. An account's password is kept under its
// user and address book, so that another book of the same user, set up
// for another address file, keeps a password of its own.
class DesktopKeeper final : public PasswordKeeper
{
public:
    void check() override { (void)m_store.read(u"Ordalis"_s); }
    void save(const SyncAccount& account, const QString& password) override
    {
        m_store.store(key(account), password);
    }
    std::optional<QString> load(const SyncAccount& account) override
    {
        return m_store.read(key(account));
    }
    void remove(const SyncAccount& account) override { m_store.remove(key(account)); }

private:
    static QString key(const SyncAccount& account) { return account.user + u'@' + account.bookUrl; }

    SecretStore m_store;
};

} // namespace

std::unique_ptr<PasswordKeeper> PasswordKeeper::desktop()
{
    return std::make_unique<DesktopKeeper>();
}
