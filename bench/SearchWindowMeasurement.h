#pragma once

#include "Measurement.h"

// Typing the search text into the real search box of the main window, one
// key at a time, and clearing the box again: each keystroke from the key
// press until the grid has repainted, with the header's deferred layout in
// between. Set against the same memmem floor as the data-level search.
class SearchWindowMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("search-window"); }
    QString description() const override;
    bool needsWindows() const override { return true; }
    void run(BenchContext& context) override;
};
