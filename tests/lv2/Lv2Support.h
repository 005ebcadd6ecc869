// What the LV2 tests share: where the build put the bundle, the LV2 tools run against it,
// and the velgate-host runs that compare the VST 2 and the LV2 build.
#pragma once

#include <string>
#include <vector>

#include "tests/host/HostFixture.h"

namespace velgate::testing {

inline constexpr char kRouterUri[] = "https://velgate-router.org/plugins/router";

// The built bundle folder and the folder that holds it (what LV2_PATH names).
std::string Lv2Bundle();
std::string Lv2Path();

struct ToolRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs a command line through the shell with LV2_PATH set to the build's bundle folder only.
ToolRun RunLv2Tool(const std::string& commandLine);

// The two builds of the plug-in as velgate-host loads them.
struct Build {
  const char* name;
  std::string plugin;
};
std::vector<Build> BothBuilds();

std::vector<std::uint8_t> ReadBytes(const std::string& path);

}  // namespace velgate::testing
