#pragma once

#include "Measurement.h"

// The search box's keystroke script typed in the real main window while
// the window syncs 10,000 entries (fewer where the run has fewer) with a
// CardDAV server started for it (the tests' Radicale on a loopback port).
// The window's file and the server's book start in step; before each run
// every card is changed on the server (then, in a second series, one
// card), and F5 brings the change into the open table. Each key comes at a
// time set before it and counts from then until the grid's first repaint
// after it, so a window busy with the sync when the key comes shows in the
// figure. Beside the keys: the longest pause of the window's event loop
// from F5 until the status line says it synced (a 5 ms timer's largest
// gap), and the same script typed with no sync.
class SyncKeystrokeMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("sync-keystrokes"); }
    QString description() const override;
    bool needsWindows() const override { return true; }
    // It needs Radicale and a keyring, as the sync does.
    bool onRequestOnly() const override { return true; }
    void run(BenchContext& context) override;
};
