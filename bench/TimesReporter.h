// The console output of Google Benchmark, keeping each run's real time by its name so that
// a program can print its runs as multiples of their floors at the end. With repetitions, a
// run's time is the least of its repetitions: what else the machine does only ever adds
// time, in bursts longer than a repetition, which move a median by more than the
// differences measured.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  TimesReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With --benchmark_report_aggregates_only only aggregates come: the median, then the
      // "min" statistic (LeastOf) where the case has it, which Google Benchmark reports
      // after its own statistics and so takes the median's place.
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median" || run.aggregate_name == "min") {
          times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        continue;
      }
      if (run.run_type != Run::RT_Iteration) continue;
      const auto kept = times.find(run.benchmark_name());
      const double time = run.GetAdjustedRealTime();
      if (kept == times.end() || time < kept->second) times[run.benchmark_name()] = time;
      Keep(run);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  // What else a program keeps of a run.
  virtual void Keep(const Run&) {}

  std::map<std::string, double> times;
};

// A "min" statistic for a case's repetitions (Benchmark::ComputeStatistics).
inline double LeastOf(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}
