#include "PaintProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

PaintProbe::PaintProbe(QWidget* watched)
    : m_watched(watched)
{
    // Filters installed last run first: this one sees the event before the
    // program's own filters and the widget.
    m_watched->installEventFilter(this);
}

PaintProbe::~PaintProbe()
{
    m_watched->removeEventFilter(this);
}

void PaintProbe::reset()
{
    m_paints = 0;
    m_paintingMs = 0;
    m_lastEnd = {};
}

double PaintProbe::msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool PaintProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watched || event->type() != QEvent::Paint || m_forwarding)
        return false;
    // An event filter only sees the start of the event; delivering it here,
    // inside the painter set up for it, gives the moment painting ended.
    const Clock::time_point start = Clock::now();
    m_forwarding = true;
    QCoreApplication::sendEvent(watched, event);
    m_forwarding = false;
    m_lastEnd = Clock::now();
    m_paintingMs += msBetween(start, m_lastEnd);
    ++m_paints;
    if (m_afterPaint)
        m_afterPaint();
    return true;
}

bool PaintProbe::waitUntilPainted(int quietMs, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto quiet = std::chrono::milliseconds(quietMs);
    bool settled = false;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        settled = m_paints > 0 && now - m_lastEnd >= quiet;
        // However long painting takes, it is waited for once it has begun.
        if (settled || (m_paints == 0 && now >= deadline))
            loop.quit();
    });
    check.start();
    loop.exec();
    return settled;
}

bool PaintProbe::waitUntilQuiet(int quietMs)
{
    const Clock::time_point called = Clock::now();
    const auto quiet = std::chrono::milliseconds(quietMs);
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        const Clock::time_point since = m_paints > 0 ? m_lastEnd : called;
        if (Clock::now() - since >= quiet)
            loop.quit();
    });
    check.start();
    loop.exec();
    return m_paints > 0;
}
