#pragma once

#include "Measurement.h"

// Loading the file into a new grid, the grid's destruction included,
// against reading the bytes and counting separators and line ends.
class LoadMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("load"); }
    QString description() const override;
    void run(BenchContext& context) override;
};
