// Starts the programs the JACK tests run (jackd, velgate-router-jack) so that they end with
// the test process: each gets SIGTERM when the thread that started it goes, even when the
// test process crashes, and no server or router is left running after a failed run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velgate::testing {

// Runs the program (a path, or a name looked up in PATH) with the arguments (argv[0]
// included) and the environment ("NAME=value"), standard input from /dev/null and standard
// output and error into the files (the same file for both when the paths are equal). The
// child's pid, or -1.
pid_t SpawnChild(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& outPath, const std::string& errPath);

// The current environment as "NAME=value" entries.
std::vector<std::string> CurrentEnvironment();

struct EnvSetting {
  std::string name;
  std::string value;
  bool unset = false;
};

// The current environment with the changes made: a changed or removed variable drops out,
// a set one comes last.
std::vector<std::string> ChildEnvironment(const std::vector<EnvSetting>& changes);

}  // namespace velgate::testing
