/*
 * Joins the process runner to the test program's shared display and gives the tests their paths
 * and output readers. runHostOnDisplay adds the display to the caller's environment changes and
 * hands them to runHost; fieldOf and contains then search the captured text. The path helpers
 * build on VELGATE_ macros fixed at compile time.
 */
#include "tests/host/HostFixture.h"

#include <sys/stat.h>

#include <cstring>

#include "fxfile/BinaryFile.h"
#include "tests/support/XvfbServer.h"

namespace velgate::testing {

const std::string& testDisplay() {
  // Built by the first call and kept until the program exits, so later calls share one server.
  static XvfbServer server;
  return server.Name();
}

HostRun runHostOnDisplay(const std::vector<std::string>& args, std::vector<EnvChange> env) {
  // childEnvironment applies changes in order, so this last entry wins over a DISPLAY the caller
  // passed.
  env.push_back({"DISPLAY", testDisplay()});
  return runHost(args, env);
}

std::string fieldOf(const std::string& output, const std::string& key) {
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The colon belongs to the match: key "Name" does not pick up a line "Names: x".
    if (line.rfind(key + ":", 0) == 0) {
      const std::size_t start = line.find_first_not_of(' ', key.size() + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  return readBinaryFile(path, bytes, error) ? bytes : std::vector<std::uint8_t>{};
}

std::string thirdPartyPlugin(const std::string& file) {
  if (std::strcmp(VELGATE_ARCH, "x86_64") != 0) return "";
  return "/usr/lib/vst/" + file;
}

bool fileExists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}

std::string demoFile(const std::string& name) { return std::string(VELGATE_SOURCE_DIR) + "/demo/" + name; }

std::string echoPlugin() { return std::string(VELGATE_BINARY_DIR) + "/host/echo-fixture.so"; }

}  // namespace velgate::testing
