#pragma once

#include <QObject>
#include <QTimer>

class AddressGrid;
class SearchFilter;

// The search's work between keystrokes and clicks, a few milliseconds at
// a time so that a key or a click waits no longer than that: the search
// index first, then the places of the latest search text.
class IdleSearchWork final : public QObject
{
    Q_OBJECT

public:
    IdleSearchWork(AddressGrid& grid, SearchFilter& filter, QObject* parent = nullptr);

    // Starts at the next idle moment, unless it runs already.
    void start();
    // Starts after `milliseconds`, also when it runs now.
    void startAfter(int milliseconds) { m_timer.start(milliseconds); }

private:
    void work();

    AddressGrid& m_grid;
    SearchFilter& m_filter;
    QTimer m_timer;
};
