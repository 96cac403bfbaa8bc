/*
 * Turns the byte counters into a percentage and a cancel request into an exception.
 */
#include "ReadProgress.h"

#include <algorithm>

int ReadProgress::percent() const
{
    // Read once, so that the value tested against zero is also the divisor.
    const qint64 total = m_total;
    if (total <= 0)
        return 0;
    return int(std::clamp<qint64>(m_done * 100 / total, 0, 100));
}

void ReadProgress::throwIfCancelled() const
{
    if (m_cancelled)
        throw Cancelled();
}
