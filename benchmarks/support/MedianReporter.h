#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** The console output (in colour only on a terminal), keeping each benchmark's time per
    iteration so that a program can print a comparison after the runs: the median of all
    its repetitions, or the median aggregate when only aggregates are reported.
*/
class MedianReporter  : public benchmark::ConsoleReporter
{
public:
    MedianReporter();

    void ReportRuns (const std::vector<Run>& runs) override;

    /** The benchmark's median time per iteration; nothing when it did not run or failed. */
    std::optional<double> secondsPerIteration (const std::string& name) const;

    /** How many repetitions that median comes from; 0 when it is the median aggregate. */
    size_t repetitionsOf (const std::string& name) const;

private:
    std::map<std::string, std::vector<double>> repetitions;
    std::map<std::string, double> medians;
};
