#pragma once

#include "Measurement.h"

// What keeping unsaved changes safe from a crash costs: a keystroke in the
// inline box and in the editor dialog with the recovery record on and off,
// and the time the record takes to write after a burst of typing and after
// a sort.
class RecoveryMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("recovery"); }
    QString description() const override;
    bool needsWindows() const override { return true; }
    void run(BenchContext& context) override;
};
