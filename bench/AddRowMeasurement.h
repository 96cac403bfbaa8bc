#pragma once

#include "Measurement.h"

// A click on the main window's add button until the grid's last repaint:
// the new row at the end, numbered, selected and scrolled into view. Once
// with every row shown and once while a search hides most of them.
class AddRowMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("add-row"); }
    QString description() const override;
    bool needsWindows() const override { return true; }
    void run(BenchContext& context) override;
};
