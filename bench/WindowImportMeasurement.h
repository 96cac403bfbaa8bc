#pragma once

#include "Measurement.h"

// A file of 1,000,000 cards imported through the real main window: how
// long until the question, and the longest the window's event loop went
// without running meanwhile (a 5 ms timer's largest gap), which is what a
// user feels as a frozen window. The question is answered "Abbrechen".
class WindowImportMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("window-import"); }
    bool needsWindows() const override { return true; }
    QString description() const override;
    void run(BenchContext& context) override;
};
