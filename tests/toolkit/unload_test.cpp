// Unloading a module while its idle thread runs: the host loads, opens the editor of,
// closes and unloads the idle probe many times; each unload must stop the idle thread
// before the module's display connection closes and its code goes away.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/support/XvfbServer.h"

namespace {

struct HostRun {
  int status = -1;
  std::string output;
};

HostRun RunHost(const std::string& arguments) {
  HostRun run;
  const std::string command = std::string(VELGATE_HOST_PATH) + " " + arguments + " 2>&1";
  FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  run.status = pclose(pipe);
  return run;
}

TEST(UnloadTest, UnloadingWhileTheIdleThreadRunsIsSafeManyTimes) {
  ASSERT_NE(velgate::testing::SharedTestDisplay(), nullptr);  // sets DISPLAY for the host
  const std::string probe = std::string(VELGATE_BINARY_DIR) + "/tests/idle-probe.so";
  const HostRun run = RunHost("editor " + probe + " --seconds 0.05 --cycles 25");
  ASSERT_TRUE(WIFEXITED(run.status)) << "the host died: " << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  EXPECT_NE(run.output.find("Editor: 25 cycles done"), std::string::npos) << run.output;
}

}  // namespace
