#pragma once

#include "Measurement.h"

// Every entry of the loaded book written as vCard 3.0 to a file, as Ctrl+E
// and --export write it.
class ExportMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("export"); }
    QString description() const override;
    void run(BenchContext& context) override;
};
