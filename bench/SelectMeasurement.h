#pragma once

#include "Measurement.h"

// A left click on a data row of the main window's grid until the status
// line shows the person's age, over rows spread through the file.
class SelectMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("select"); }
    QString description() const override;
    bool needsWindows() const override { return true; }
    void run(BenchContext& context) override;
};
