// What the host tests share: one Xvfb for the test program, and readers of the host's output.
#pragma once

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

// The third-party plug-in the tests load (DPF's 3 Band EQ, x86_64 only), or empty when it is
// not installed.
std::string thirdPartyPlugin();

std::string demoFile(const std::string& name);

// The echoing test plug-in built beside the host (tests/host/fixtures/EchoPlugin.cpp).
std::string echoPlugin();

}  // namespace velgate::testing
