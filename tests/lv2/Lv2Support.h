// What the LV2 tests share: where the build put the bundle, the LV2 tools run against it,
// and the velgate-host runs that compare the VST 2 and the LV2 build.
#pragma once

#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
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

// A host's URID map with unmap, as lilv's state files need.
class HostUrids {
 public:
  HostUrids();
  HostUrids(const HostUrids&) = delete;
  HostUrids& operator=(const HostUrids&) = delete;
  LV2_URID Map(const char* uri) { return map_.map(map_.handle, uri); }
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};

 private:
  std::vector<std::string> uris_;
};

// The state as a lilv host keeps it: the bank and program restored into an instance of the
// built bundle through its state interface, then written by lilv_state_save as
// <folder>/state.ttl.
// With port values, the host's controls saved beside the state, by symbol.
bool SaveLilvState(const std::string& folder, const std::vector<std::uint8_t>& bank, std::int32_t program,
                   const std::map<std::string, float>& ports = {});

// <folder>/state.ttl restored by lilv into a new instance, and what that instance's state
// interface then saves.
bool LoadLilvState(const std::string& folder, std::vector<std::uint8_t>& bank, std::int32_t& program);

}  // namespace velgate::testing
