#pragma once

#include "Measurement.h"

// Importing 10,000 vCards into the loaded book: reading the cards, checking
// each against every entry for duplicates, and appending the new ones to a
// fresh copy of the grid (made outside the timing). Half the cards are
// entries of the book, half are new.
class ImportMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("import"); }
    QString description() const override;
    void run(BenchContext& context) override;

    static constexpr int Cards = 10'000;
};
