#pragma once

#include <QDateTime>

// The one place the program asks for the current date and time, so that
// tests can pin "now" to a chosen moment.
class Clock final
{
public:
    // Current local date and time, millisecond resolution.
    static QDateTime now();
    // Current local date. A date, not a date-time at midnight: where the
    // local clock skips midnight, that date-time does not exist.
    static QDate today();

    // While an instance lives, now() returns its moment (converted to local
    // time) and today() that moment's date. Instances nest: the
    // innermost one wins, and destroying it brings back the one before.
    class Fixed final
    {
    public:
        explicit Fixed(const QDateTime& fixedNow);
        ~Fixed();

        Fixed(const Fixed&) = delete;
        Fixed& operator=(const Fixed&) = delete;

    private:
        QDateTime m_now;
        const QDateTime* m_previous;
    };

    Clock() = delete;
};
