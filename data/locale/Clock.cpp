#include "Clock.h"

namespace {

// The moment of the innermost Clock::Fixed, or null for the real clock. The
// program runs in one thread, so no locking.
const QDateTime* fixedMoment = nullptr;

} // namespace

QDateTime Clock::now()
{
    if (fixedMoment != nullptr)
        return *fixedMoment;
    return QDateTime::currentDateTime();
}

QDate Clock::today()
{
    return now().date();
}

Clock::Fixed::Fixed(const QDateTime& fixedNow)
    : m_now(fixedNow.toLocalTime())
    , m_previous(fixedMoment)
{
    fixedMoment = &m_now;
}

Clock::Fixed::~Fixed()
{
    fixedMoment = m_previous;
}
