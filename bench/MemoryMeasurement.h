#pragma once

#include "Measurement.h"

#include <QStringList>

// The peak resident size of a process that only loads the file (and of
// ones that also build the search index, as the program does, and search
// through the keystroke script), set against
// the same program without loading and against the file's size. Each figure
// comes from a child process of this very program, so that nothing the
// parent allocated before counts.
class MemoryMeasurement final : public Measurement
{
public:
    // The hidden command line that makes the program such a child.
    static constexpr char16_t ChildOption[] = u"--memory-child";

    QString name() const override { return QStringLiteral("memory"); }
    QString description() const override;
    void run(BenchContext& context) override;

    // Runs the child's part: "idle", "load <file>", "index <file>" or "search <file>"; prints the
    // peak and the current resident size in kB. Returns the exit code.
    static int childMain(const QStringList& arguments);
};
