#pragma once

#include "Measurement.h"

// Typing the search text one letter at a time and clearing it again: the
// data part of a keystroke in the search box. Each keystroke is set against
// one case-insensitive scan of the file's bytes for the same text.
class SearchMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("search"); }
    QString description() const override;
    void run(BenchContext& context) override;
};
