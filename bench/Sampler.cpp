/*
 * Runs work on the calling thread and reads a steady clock around it, so a change of the system
 * time does not disturb a figure. medianOf() builds on measure(), and measure() on timeOnce(). An
 * exception from the work passes through to the caller, and the samples taken so far are lost.
 */
#include "Sampler.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

Sampler::Sampler(int runs)
    : m_runs(runs)
{
    if (runs < 1)
        throw std::invalid_argument("Sampler: at least one run");
}

std::vector<double> Sampler::measure(const std::function<void()>& work,
                                     const std::function<void()>& prepare) const
{
    // The warm-up brings the file into the page cache and the allocator
    // and ICU into their steady state, which is what a user sees too.
    if (prepare)
        prepare();
    work();
    std::vector<double> samples;
    samples.reserve(size_t(m_runs));
    for (int i = 0; i < m_runs; ++i) {
        if (prepare)
            prepare();
        samples.push_back(timeOnce(work));
    }
    return samples;
}

double Sampler::medianOf(const std::function<void()>& work,
                         const std::function<void()>& prepare) const
{
    return median(measure(work, prepare));
}

double Sampler::timeOnce(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

double Sampler::median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    // The vector came by value, so sorting it leaves the caller's run order alone.
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    // {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}
