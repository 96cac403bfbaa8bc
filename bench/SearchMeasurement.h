#pragma once

#include "Measurement.h"

// Typing the search text one letter at a time and clearing it again: the
// data part of a keystroke in the search box. Each keystroke is set against
// a general-purpose search for the same text in the file's bytes: memmem
// over their ASCII upper case.
class SearchMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("search"); }
    QString description() const override;
    void run(BenchContext& context) override;
};
