// The host's editor mode on a real X server: window size, repeated open, close and unload.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/host/HostFixture.h"

namespace velgate::testing {
namespace {

TEST(HostEditor, OpensAndClosesTheEditorInRepeatedLoadCycles) {
  ASSERT_FALSE(testDisplay().empty()) << "no Xvfb";
  const HostRun run = runHostOnDisplay({"editor", VELGATE_PLUGIN_PATH, "--seconds", "0.2", "--cycles", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  for (const char* line : {"Editor cycle 1: 562 x 636, effEditOpen = 1", "Editor cycle 3: 562 x 636, effEditOpen = 1",
                           "Editor: 3 cycles done"}) {
    EXPECT_TRUE(contains(run.out, line)) << run.out;
  }
}

TEST(HostEditor, SaysSoWithoutADisplay) {
  const HostRun run = runHost({"editor", VELGATE_PLUGIN_PATH, "--seconds", "0"}, {{"DISPLAY", displayWithoutServer()}});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_TRUE(contains(run.err, "cannot open the X display")) << run.err;
}

TEST(HostEditor, ReportsAPluginWithoutEditor) {
  const std::string kars = "/usr/lib/vst/Kars-vst.so";
  if (thirdPartyPlugin().empty() || !std::ifstream(kars)) GTEST_SKIP() << "no third-party plug-in without editor here";
  const HostRun run = runHostOnDisplay({"editor", kars, "--seconds", "0"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_TRUE(contains(run.err, "the plug-in has no editor")) << run.err;
}

}  // namespace
}  // namespace velgate::testing
