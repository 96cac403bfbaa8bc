/*
 * Runs a program through QProcess and blocks until it ends, then returns its wall time, processor
 * time and standard output. The wall time comes from a clock started just before the launch, the
 * processor time from the kernel's total for reaped children.
 */
#include "ChildRun.h"

#include <QElapsedTimer>
#include <QProcess>

#include <stdexcept>

#include <sys/resource.h>

namespace {

// The processor time of every child reaped so far.
double childrenSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

ChildRun ChildRun::of(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, const QString& folder,
                      const QString& input, int timeoutMs)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(folder);
    // The total only grows, so the run's share is a difference: 2.5 s before and 4.0 s after give
    // 1.5 s. Another child reaped in between would be counted too.
    const double cpuBefore = childrenSeconds();
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    if (!child.waitForStarted(60000))
        throw std::runtime_error(program.toStdString() + " did not start");
    if (!input.isEmpty())
        child.write(input.toUtf8());
    // Without the end of input, a child that reads until then would wait for the whole timeout.
    child.closeWriteChannel();
    const bool finished = child.waitForFinished(timeoutMs);
    ChildRun run;
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        throw std::runtime_error(QString(program + u' ' + arguments.join(u' ')).toStdString() +
                                 " failed: " + child.readAllStandardError().toStdString());
    }
    run.cpuSeconds = childrenSeconds() - cpuBefore;
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    return run;
}
