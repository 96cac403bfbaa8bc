#pragma once

#include "Measurement.h"

// Saving the loaded grid beside the generated file, against writing as
// many bytes with the same fsync.
class SaveMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("save"); }
    QString description() const override;
    void run(BenchContext& context) override;
};
