#pragma once

#include "Measurement.h"

#include <QStringList>

#include <chrono>

// The program's start as a user sees it: from starting the process until
// the grid in the main window has been painted once, with the generated
// file next to it and in an empty folder (the first run with its sample
// entry). Each start is a child process of this very program that starts
// the windows exactly as the program does and ends right after that paint.
class StartupMeasurement final : public Measurement
{
public:
    // The hidden command line that makes the program such a child.
    static constexpr char16_t ChildOption[] = u"--startup-child";

    QString name() const override { return QStringLiteral("startup"); }
    QString description() const override;
    void run(BenchContext& context) override;

    // The child's part: `arguments` is the address file's path. Prints the
    // milliseconds from `mainEntered` until the grid's first paint and ends
    // the process at once, without the closing question.
    static int childMain(int& argc, char** argv, const QStringList& arguments,
                         std::chrono::steady_clock::time_point mainEntered);
};
