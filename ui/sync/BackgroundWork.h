#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <memory>

class QThread;

// One piece of blocking work (a server's answer, the secret store) in a
// thread of its own, so that the dialog that waits for it still answers.
// finished() comes in the thread that started it; error() is then what the
// work threw. stop() asks the thread to stop: a DavClient in it aborts its
// request. A work that does not end soon after it is asked to is left to
// finish on its own when its owner goes, so it must own what it touches
// (captured by value or shared), never its owner's members.
class BackgroundWork final : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundWork(QObject* parent = nullptr);
    ~BackgroundWork() override;

    // Not while another runs.
    void start(std::function<void()> work);
    bool isRunning() const { return m_thread != nullptr; }
    void stop();
    // What the last work threw; null when it returned.
    std::exception_ptr error() const { return m_error; }

Q_SIGNALS:
    void finished();

private:
    void threadDone();

    struct Outcome
    {
        std::exception_ptr error;
    };
    QThread* m_thread = nullptr;
    std::shared_ptr<Outcome> m_outcome;
    std::exception_ptr m_error;
};
