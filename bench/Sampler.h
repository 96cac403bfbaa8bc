#pragma once

#include <functional>
#include <vector>

// Times work the same way for every figure: one untimed warm-up, then a
// fixed number of timed runs, each preceded by untimed preparation.
class Sampler final
{
public:
    explicit Sampler(int runs);

    int runs() const noexcept { return m_runs; }

    // Milliseconds of every timed run, in run order.
    std::vector<double> measure(const std::function<void()>& work,
                                const std::function<void()>& prepare = {}) const;
    double medianOf(const std::function<void()>& work,
                    const std::function<void()>& prepare = {}) const;

    static double timeOnce(const std::function<void()>& work);
    static double median(std::vector<double> values);

private:
    int m_runs;
};
