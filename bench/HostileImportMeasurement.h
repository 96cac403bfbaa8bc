#pragma once

#include "Measurement.h"

// The real program's --import of files no address book is made of, each
// generated here: a hundred million one-byte lines, as many empty ones, a
// note of 100 MiB, 100 MiB without a line break, a CSV quote never closed,
// and a million cards for comparison. Each figure is the peak resident size
// of that one process (as GNU time reports it), against the program importing a single card
// and against the file's size.
class HostileImportMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("hostile"); }
    QString description() const override;
    void run(BenchContext& context) override;
};
