#include "tests/lv2/Lv2Support.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace velgate::testing {

std::string Lv2Path() { return std::string(VELGATE_BINARY_DIR) + "/lv2"; }
std::string Lv2Bundle() { return Lv2Path() + "/velgate-router.lv2"; }

ToolRun RunLv2Tool(const std::string& commandLine) {
  ToolRun run;
  const std::string full = "LV2_PATH='" + Lv2Path() + "' " + commandLine + " 2>&1";
  std::FILE* const pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<Build> BothBuilds() { return {{"vst2", VELGATE_PLUGIN_PATH}, {"lv2", Lv2Bundle()}}; }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velgate::testing
