/*
 * Runs search work in short slices on a zero-interval timer, which fires when the event loop has
 * nothing else to do. Each slice first brings the index up to date and gives what time is left to
 * the filter. The timer keeps firing until the filter reports no more work, and the grid's
 * rowWatcherBehind signal starts it again.
 */
#include "IdleSearchWork.h"

#include "AddressGrid.h"
#include "SearchFilter.h"
#include "SearchIndex.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

IdleSearchWork::IdleSearchWork(AddressGrid& grid, SearchFilter& filter, QObject* parent)
    : QObject(parent)
    , m_grid(grid)
    , m_filter(filter)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &IdleSearchWork::work);
    connect(&m_grid, &AddressGrid::rowWatcherBehind, this, &IdleSearchWork::start);
}

void IdleSearchWork::start()
{
    if (!m_timer.isActive())
        m_timer.start(0);
}

void IdleSearchWork::work()
{
    // startAfter leaves its delay as the timer's interval; without this reset the following slices
    // would wait that long too.
    m_timer.setInterval(0);
    constexpr qint64 SliceNs = 2'000'000;
    constexpr int RowsPerStep = 256;
    QElapsedTimer slice;
    slice.start();
    while (!SearchIndex::indexGrid(m_grid, RowsPerStep)) {
        // Checked after a step of 256 rows, so a slice can overrun by one step. The timer stays
        // active and the next timeout carries on.
        if (slice.nsecsElapsed() >= SliceNs)
            return;
    }
    // An absolute steady-clock time: if indexing took 0.5 ms of the 2 ms, the deadline is 1.5 ms
    // from now. An overrun slice gives the present moment, not one in the past.
    const qint64 deadline = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count() +
                            std::max<qint64>(SliceNs - slice.nsecsElapsed(), 0);
    if (!m_filter.workAhead(m_grid, deadline))
        m_timer.stop();
}
