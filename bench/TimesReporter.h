// The console output of Google Benchmark, keeping each run's real time by its name (the
// median of its repetitions, where there are any) so that a program can print its runs as
// multiples of their floors at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  TimesReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Only aggregates are reported with --benchmark_report_aggregates_only: their median.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[run.run_name.str()] = run.GetAdjustedRealTime();
        continue;
      }
      if (run.run_type != Run::RT_Iteration) continue;
      // With repetitions, a run's time is the median of its repetitions so far.
      std::vector<double>& kept = samples[run.benchmark_name()];
      kept.push_back(run.GetAdjustedRealTime());
      std::vector<double> ordered = kept;
      std::nth_element(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(ordered.size() / 2), ordered.end());
      times[run.benchmark_name()] = ordered[ordered.size() / 2];
      Keep(run);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  // What else a program keeps of a run.
  virtual void Keep(const Run&) {}

  std::map<std::string, double> times;

 private:
  std::map<std::string, std::vector<double>> samples;
};
