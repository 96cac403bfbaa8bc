#pragma once

#include "Measurement.h"

// Sorting the loaded entries by name with German collation, each run on a
// fresh unsorted copy made outside the timing.
class SortMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("sort"); }
    QString description() const override;
    void run(BenchContext& context) override;
};
