#pragma once

#include <QString>

class BenchContext;

// One piece of work the benchmark times. Each measurement adds its own rows
// to the context's tables; the selection by name (--only) goes by name().
class Measurement
{
public:
    virtual ~Measurement() = default;

    virtual QString name() const = 0;
    // One line for --help.
    virtual QString description() const = 0;
    // Whether it opens windows in the benchmark's own process, which then
    // needs a QApplication instead of a QCoreApplication.
    virtual bool needsWindows() const { return false; }
    // Whether it runs only when named with --only, not in a run of all.
    virtual bool onRequestOnly() const { return false; }
    virtual void run(BenchContext& context) = 0;
};
