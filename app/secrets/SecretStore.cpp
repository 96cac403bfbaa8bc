#include "SecretStore.h"

#include "UserError.h"

#include <QEventLoop>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <deque>
#include <exception>
#include <functional>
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

// qtkeychain queues its jobs in an object of the thread that first used
// it, and runs them there: a job made in any other thread is never run or
// crashes the queue. So every job of this process is made and run in this
// one thread, whichever thread asks; the caller waits for it. The thread
// runs its events only while a job runs: between jobs, nothing of the
// D-Bus connection is handled (glib ends a process whose session bus
// went away while one of its threads listens).
class KeyringThread final
{
public:
    KeyringThread()
        : m_thread(QThread::create([this] { serve(); }))
    {
        m_thread->setObjectName(u"SecretStore"_s);
        m_thread->start();
    }
    ~KeyringThread()
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_ending = true;
        }
        m_wake.wakeAll();
        m_thread->wait();
    }

    template<typename Work>
    auto call(Work&& work)
    {
        if (QThread::currentThread() == m_thread.get())
            return work();
        using Result = decltype(work());
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
        const std::function<void()> job = [&] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    result = true;
                } else {
                    result = work();
                }
            } catch (...) {
                error = std::current_exception();
            }
        };
        bool done = false;
        {
            QMutexLocker lock(&m_mutex);
            m_jobs.push_back({&job, &done});
            m_wake.wakeAll();
            while (!done)
                m_done.wait(&m_mutex);
        }
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*result);
    }

private:
    struct Job
    {
        const std::function<void()>* work;
        bool* done;
    };

    void serve()
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            while (m_jobs.empty() && !m_ending)
                m_wake.wait(&m_mutex);
            if (m_jobs.empty())
                return;
            const Job job = m_jobs.front();
            m_jobs.pop_front();
            lock.unlock();
            (*job.work)();
            lock.relock();
            *job.done = true;
            m_done.wakeAll();
        }
    }

    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_done;
    std::deque<Job> m_jobs;
    bool m_ending = false;
    std::unique_ptr<QThread> m_thread;
};

KeyringThread& keyring()
{
    static KeyringThread thread;
    return thread;
}

} // namespace

SecretStore::SecretStore(QString service)
    : m_service(std::move(service))
{}

void SecretStore::store(const QString& account, const QString& password)
{
    keyring().call([&] {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
        job->setKey(account);
        job->setTextData(password);
        run(job, m_timeout);
    });
}

std::optional<QString> SecretStore::read(const QString& account)
{
    return keyring().call([&]() -> std::optional<QString> {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
        job->setKey(account);
        if (run(job, m_timeout) == Outcome::NotFound)
            return std::nullopt;
        return job->textData();
    });
}

void SecretStore::remove(const QString& account)
{
    keyring().call([&] {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
        job->setKey(account);
        (void)run(job, m_timeout);
    });
}
