// velgate-router-jack as a child process of a test: started with its options and an
// environment, its output captured in files, ended by a signal or waited for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/jack/ChildProcess.h"

namespace velgate::testing {

class RouterRun {
 public:
  RouterRun(const std::vector<std::string>& args, const std::vector<EnvSetting>& env = {});
  ~RouterRun();  // kills the router if it still runs
  RouterRun(const RouterRun&) = delete;
  RouterRun& operator=(const RouterRun&) = delete;

  // True once the standard output or error holds the text; false when the router ended or
  // the time ran out first.
  bool WaitFor(const std::string& text, std::chrono::milliseconds patience = std::chrono::seconds(20));
  // Waits until the router is running with its ports ("... is running: ...").
  bool WaitUntilRunning() { return WaitFor(" is running: "); }
  void Signal(int signal);
  // The exit code, or -1 when it did not end in time (then it is killed) or ended by a signal.
  int Wait(std::chrono::milliseconds patience = std::chrono::seconds(20));
  bool Running();

  std::string Out() const;
  std::string Err() const;

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::string outPath_;
  std::string errPath_;
};

// A fresh folder for one test's files, under the build tree.
std::string JackScratch(const std::string& name);
std::string ReadText(const std::string& path);
std::vector<unsigned char> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace velgate::testing
