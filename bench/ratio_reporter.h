// The reporter of every benchmark that prints ratios: the usual console output, plus each
// benchmark's times and counters noted under its name for main to divide. One rule everywhere:
// with repetitions (--benchmark_repetitions=N, best with --benchmark_enable_random_interleaving
// on a busy machine) the median of the repetitions stands for the benchmark, else its one run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) Note(run);
    }

    // Real and CPU time per iteration in the benchmark's own unit, and a counter's value (such
    // as "bytes_per_second"), of the benchmark called name: its function name, followed by
    // "/" and its arguments when it has any ("BM_Decode/24"). 0 when it did not run.
    double RealTime(const std::string& name) const { return Find(name).realTime; }
    double CpuTime(const std::string& name) const { return Find(name).cpuTime; }
    double Counter(const std::string& name, const std::string& counter) const
    {
        const Measurement& m = Find(name);
        const auto found = m.counters.find(counter);
        return found == m.counters.end() ? 0 : found->second;
    }

private:
    struct Measurement {
        double realTime = 0;
        double cpuTime = 0;
        std::map<std::string, double> counters;
        bool isMedian = false;
    };

    static std::string NameOf(const Run& run)
    {
        const std::string& args = run.run_name.args;
        return args.empty() ? run.run_name.function_name : run.run_name.function_name + "/" + args;
    }

    // The median aggregate replaces whatever single run was noted; a single run never replaces
    // the median (with random interleaving the runs of one benchmark arrive one by one).
    void Note(const Run& run)
    {
        if (run.error_occurred) return;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median) return;
        Measurement& m = measurements[NameOf(run)];
        if (m.isMedian && !median) return;
        m.realTime = run.GetAdjustedRealTime();
        m.cpuTime = run.GetAdjustedCPUTime();
        m.counters.clear();
        for (const auto& [counterName, counter] : run.counters) m.counters[counterName] = counter.value;
        m.isMedian = median;
    }

    const Measurement& Find(const std::string& name) const
    {
        static const Measurement none;
        const auto found = measurements.find(name);
        return found == measurements.end() ? none : found->second;
    }

    std::map<std::string, Measurement> measurements;
};

}  // namespace bench
