#include "PasswordKeeper.h"

#include "UserError.h"

namespace {

// Until the secret store of the desktop (Secret Service) is built in, no
// password can be kept: an account that needs one cannot be set up, and
// nothing is ever written to a file instead.
class NoSecretStore final : public PasswordKeeper
{
public:
    void save(const SyncAccount&, const QString&) override { refuse(); }
    std::optional<QString> load(const SyncAccount&) override { refuse(); }
    void remove(const SyncAccount&) override {}

private:
    [[noreturn]] static void refuse()
    {
        throw UserError(QStringLiteral(
            "Kein Schlüsselbund erreichbar: Das Passwort wird nur im Schlüsselbund der "
            "Arbeitsumgebung gespeichert, nie in einer Datei."));
    }
};

} // namespace

std::unique_ptr<PasswordKeeper> PasswordKeeper::desktop()
{
    return std::make_unique<NoSecretStore>();
}
