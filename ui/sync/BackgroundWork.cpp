#include "BackgroundWork.h"

#include <QThread>

BackgroundWork::BackgroundWork(QObject* parent)
    : QObject(parent)
{}

BackgroundWork::~BackgroundWork()
{
    if (!m_thread)
        return;
    m_thread->requestInterruption();
    disconnect(m_thread, nullptr, this, nullptr);
    // A request aborts within a tenth of a second; the secret store may
    // wait for the user to unlock it, and the window does not wait for that.
    if (m_thread->wait(500)) {
        delete m_thread;
        return;
    }
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

void BackgroundWork::start(std::function<void()> work)
{
    Q_ASSERT(!m_thread);
    m_error = nullptr;
    m_outcome = std::make_shared<Outcome>();
    m_thread = QThread::create([work = std::move(work), outcome = m_outcome] {
        try {
            work();
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    m_thread->setObjectName(QStringLiteral("BackgroundWork"));
    connect(m_thread, &QThread::finished, this, &BackgroundWork::threadDone);
    m_thread->start();
}

void BackgroundWork::stop()
{
    if (!m_thread)
        return;
    m_thread->requestInterruption();
}

void BackgroundWork::threadDone()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_error = m_outcome->error;
    Q_EMIT finished();
}
