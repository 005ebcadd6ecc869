// What the JACK tests share: one dummy-backend server for each suite (512-frame periods at
// 48 kHz), the demo preset, and helpers that build presets with velgate-host.
//
// The period is 512 frames, not 64: on a shared machine the dummy backend's own timer reports
// xruns at 64 to 256 frames with no client at all, and a client that an xrun catches runs in
// the next period, which the same-period checks would take for the router's fault.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/jack/JackServer.h"
#include "tests/jack/ProbeClient.h"
#include "tests/jack/RouterRun.h"

namespace velgate::testing {

// Runs velgate-host preset with the plug-in and these options; fails the test when it fails.
void BuildPreset(const std::vector<std::string>& options);

// How often part occurs in text (overlapping occurrences count too).
std::size_t Occurrences(const std::string& text, const std::string& part);

inline std::string DemoPresetPath() { return std::string(VELGATE_SOURCE_DIR) + "/demo/router-demo.fxp"; }

// Sends the events until something arrives and returns what that delivery brought: a
// connection just made may take some periods to carry events (under PipeWire most).
std::vector<TimedMidi> SendUntilReceived(MidiSender& sender, MidiReceiver& receiver,
                                         const std::vector<TimedMidi>& events, std::size_t expected);

class JackTest : public ::testing::Test {
 protected:
  static constexpr int kPeriod = 512;
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static JackServer& Server() { return *server_; }
  static std::string DemoPreset() { return DemoPresetPath(); }
  static void RunHostPreset(const std::vector<std::string>& options) { BuildPreset(options); }

  // The options every router of a test gets: headless, its own state file, wired to the
  // test's sender and receiver.
  std::vector<std::string> WiredOptions(const std::string& state) const;

  std::string scratch_;

 private:
  static std::unique_ptr<JackServer> server_;
};

}  // namespace velgate::testing
