#pragma once

#include "Measurement.h"

// Finding today's birthdays in the loaded grid, as the birthday window
// does a second after start-up.
class BirthdayMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("birthdays"); }
    QString description() const override;
    void run(BenchContext& context) override;
};
