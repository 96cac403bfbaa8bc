#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QWidget;

// Watches one widget's paint events and notes when each one has been fully
// handled: the probe hands the event on to the widget itself and takes the
// time afterwards, so a figure that ends at a paint includes the painting.
class PaintProbe final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    explicit PaintProbe(QWidget* watched);
    ~PaintProbe() override;

    PaintProbe(const PaintProbe&) = delete;
    PaintProbe& operator=(const PaintProbe&) = delete;

    // Forgets the paints seen so far.
    void reset();
    int paints() const noexcept { return m_paints; }
    Clock::time_point lastPaintEnd() const noexcept { return m_lastEnd; }
    // Time spent inside the widget's paint events since reset(), in ms.
    double paintingMs() const noexcept { return m_paintingMs; }

    // Called after each handled paint event.
    void setAfterPaint(std::function<void()> afterPaint) { m_afterPaint = std::move(afterPaint); }

    // Runs the event loop, as the program's own loop would, until the widget
    // has painted since reset() and then not again for quietMs. Returns
    // false when no paint has come within timeoutMs.
    bool waitUntilPainted(int quietMs, int timeoutMs);
    // Runs the event loop until quietMs have passed without a paint: after
    // the last paint since reset() or, when none comes, after the call.
    // For work that may leave the widget as it was. Returns whether it
    // painted.
    bool waitUntilQuiet(int quietMs);

    static double msBetween(Clock::time_point from, Clock::time_point to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_watched;
    bool m_forwarding = false;
    int m_paints = 0;
    double m_paintingMs = 0;
    Clock::time_point m_lastEnd;
    std::function<void()> m_afterPaint;
};
