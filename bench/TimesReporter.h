// The console output of Google Benchmark, keeping each run's real time by its name so
// that a program can print its runs as multiples of their floors at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  TimesReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      times[run.benchmark_name()] = run.GetAdjustedRealTime();
      Keep(run);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  // What else a program keeps of a run.
  virtual void Keep(const Run&) {}

  std::map<std::string, double> times;
};
