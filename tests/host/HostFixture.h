// What the host tests share: one Xvfb for the test program, and readers of the host's output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/HostProcess.h"

namespace velgate::testing {

// The display of the test program's own Xvfb (started on first use); empty if none runs.
const std::string& testDisplay();

// The host with DISPLAY set to the test Xvfb.
HostRun runHostOnDisplay(const std::vector<std::string>& args, std::vector<EnvChange> env = {});

// The text after "Key:" on the line that starts with it, trimmed; empty when there is none.
std::string fieldOf(const std::string& output, const std::string& key);

bool contains(const std::string& text, const std::string& part);

// The whole file; empty where it cannot be read.
std::vector<std::uint8_t> fileBytes(const std::string& path);

// DPF's plug-ins, which the tests load as a third party's, exist for x86_64 only, where
// scripts/setup.sh installs them (dpf-plugins-vst). The path of one (the 3 Band EQ by default),
// or empty on x86. A test that needs one skips on x86 and fails where it is missing.
std::string thirdPartyPlugin(const std::string& file = "3BandEQ-vst.so");
bool fileExists(const std::string& path);

#define VELGATE_THIRD_PARTY_PLUGIN(variable, file)                                                          \
  const std::string variable = ::velgate::testing::thirdPartyPlugin(file);                                  \
  if (variable.empty()) GTEST_SKIP() << "DPF's plug-ins exist for x86_64 only";                             \
  ASSERT_TRUE(::velgate::testing::fileExists(variable)) << variable                                         \
                                                        << " is missing: scripts/setup.sh installs dpf-plugins-vst"

std::string demoFile(const std::string& name);

// The echoing test plug-in built beside the host (tests/host/fixtures/EchoPlugin.cpp).
std::string echoPlugin();

}  // namespace velgate::testing
