#include "SecretStore.h"

#include "UserError.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

enum class Outcome
{
    Done,
    NotFound,
};

// Runs `job` to its end, or throws the German error for why it could not.
// A job the store never answers is left to delete itself should an answer
// come after all: qtkeychain's callbacks still point at it.
template<typename Job>
Outcome run(std::unique_ptr<Job>& job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    // Never qtkeychain's plain-text file in place of a secret store.
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    const QMetaObject::Connection connection =
        QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(connection);
    if (!finished) {
        job.release()->setAutoDelete(true);
        throw UserError(u"Der Schlüsselbund des Desktops (Secret Service) antwortet nicht. "
                        u"Ist er gesperrt, bitte entsperren und noch einmal versuchen."_s);
    }
    switch (job->error()) {
    case QKeychain::NoError:
        return Outcome::Done;
    case QKeychain::EntryNotFound:
        return Outcome::NotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        throw UserError(
            u"Der Schlüsselbund des Desktops hat den Zugriff auf das Passwort verweigert."_s);
    default:
        throw UserError(u"Kein Schlüsselbund erreichbar: Ordalis speichert das Passwort nur im "
                        u"Schlüsselbund des Desktops (Secret Service, z. B. GNOME-Schlüsselbund "
                        u"oder KeePassXC), nie in einer Datei. (%1)"_s.arg(job->errorString()));
    }
}

} // namespace

SecretStore::SecretStore(QString service)
    : m_service(std::move(service))
{}

void SecretStore::store(const QString& account, const QString& password)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(account);
    job->setTextData(password);
    run(job, m_timeout);
}

std::optional<QString> SecretStore::read(const QString& account)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(account);
    if (run(job, m_timeout) == Outcome::NotFound)
        return std::nullopt;
    return job->textData();
}

void SecretStore::remove(const QString& account)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(account);
    if (run(job, m_timeout) == Outcome::NotFound)
        return;
}
