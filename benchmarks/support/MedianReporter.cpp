/*
 * Prints each run to the console as usual, then keeps each benchmark's time per iteration under
 * its function name, either one entry per repetition or the median aggregate, so that
 * secondsPerIteration and repetitionsOf can answer after ReportRuns has seen the runs.
 */
#include "MedianReporter.h"
#include <algorithm>
#include <unistd.h>

MedianReporter::MedianReporter()
    : ConsoleReporter (isatty (STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
{
}

void MedianReporter::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        if (run.error_occurred || run.iterations == 0)
            continue;

        // The accumulated time covers all iterations: 2 s over 1000 iterations gives 2 ms.
        const auto seconds = run.real_accumulated_time / (double) run.iterations;
        const auto name = run.run_name.function_name;

        // Only the aggregates arrive when the repetitions are not reported.
        if (run.run_type == Run::RT_Iteration)
            repetitions[name].push_back (seconds);
        else if (run.aggregate_name == "median")
            medians[name] = seconds;
    }
}

std::optional<double> MedianReporter::secondsPerIteration (const std::string& name) const
{
    // Kept repetitions win over a kept median aggregate of the same name.
    if (auto found = repetitions.find (name); found != repetitions.end())
    {
        auto times = found->second;
        std::sort (times.begin(), times.end());
        const auto n = times.size();
        // With an even count the middle two are averaged: {1, 2, 3, 4} gives 2.5.
        return n % 2 == 1 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    }

    if (auto found = medians.find (name); found != medians.end())
        return found->second;

    return {};
}

size_t MedianReporter::repetitionsOf (const std::string& name) const
{
    const auto found = repetitions.find (name);
    return found != repetitions.end() ? found->second.size() : 0;
}
