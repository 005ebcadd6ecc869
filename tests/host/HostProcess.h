// Runs velgate-host as a child process and captures what it prints and how it ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velgate::testing {

struct HostRun {
  int exitCode = -1;  // -1 when the process did not exit normally
  int signal = 0;     // the signal that ended it, if any
  std::string out;
  std::string err;
};

// One change to the child's environment: set the variable to the value, or remove it.
struct EnvChange {
  std::string name;
  std::string value;
  bool unset = false;
};

// Runs the host in `folder` when one is given, else in the test's own working directory.
HostRun runHost(const std::vector<std::string>& args, const std::vector<EnvChange>& env = {},
                const std::string& folder = {});

// A display name on which no X server runs, so that a plug-in cannot connect.
std::string displayWithoutServer();

// A fresh folder for one test's files, under the build tree.
std::string scratchFolder(const std::string& name);

}  // namespace velgate::testing
