#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of another program to its end, timed from its start to its
// exit, with the processor time it took (user and system, its children
// included). Throws std::runtime_error when it fails to start, runs past
// its time or ends with a non-zero status.
struct ChildRun
{
    double ms = 0;
    double cpuSeconds = 0;
    QString out;

    static ChildRun of(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& environment, const QString& folder,
                       const QString& input = {}, int timeoutMs = 3'600'000);
};
