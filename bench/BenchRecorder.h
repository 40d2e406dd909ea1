//===- bench/BenchRecorder.h - Keeps each run's time for the printed ratios -*- C++ -*-===//
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints as the console reporter does and keeps the time of every run (the median of repeated
// ones), in nanoseconds, by name ("Function" or "Function/args").
class BenchRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            times[name] = r.GetAdjustedRealTime() * Scale(r.time_unit);
        }
    }
    std::map<std::string, double> times;

private:
    static double Scale(benchmark::TimeUnit u) {
        switch (u) {
        case benchmark::kNanosecond:
            return 1;
        case benchmark::kMicrosecond:
            return 1e3;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kSecond:
            return 1e9;
        }
        return 1;
    }
};
