// The host's editor mode on a real X server: window size, repeated open, close and unload.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/HostFixture.h"
#include "tests/support/PngFile.h"
#include "tests/support/PngWriter.h"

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

// The echoing fixture paints its editor window white only when the host hands it the window's
// Expose event through _XEventProc; the host's own window around it is black.
TEST(HostEditor, ForwardsTheEventsOfThePluginsWindows) {
  ASSERT_FALSE(testDisplay().empty()) << "no Xvfb";
  const std::string name = std::string("host-editor-") + VELGATE_ARCH + ".png";
  std::string picture = ArtifactPath(name);
  if (picture.empty()) picture = scratchFolder("editor") + "/" + name;
  const HostRun run = runHostOnDisplay({"editor", echoPlugin(), "--seconds", "0.2", "--screenshot", picture});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_TRUE(contains(run.out, "Editor cycle 1: 120 x 80, effEditOpen = 1")) << run.out;
  PngPicture shot;
  std::string error;
  ASSERT_TRUE(ReadPng(picture, shot, error)) << error;
  ASSERT_EQ(shot.width, 120);
  ASSERT_EQ(shot.height, 80);
  std::size_t white = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint8_t* const p = shot.pixel(x, y);
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
    }
  }
  EXPECT_EQ(white, static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height)) << "the plug-in's window was not painted";
}

TEST(HostEditor, SaysSoWithoutADisplay) {
  const HostRun run = runHost({"editor", VELGATE_PLUGIN_PATH, "--seconds", "0"}, {{"DISPLAY", displayWithoutServer()}});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_TRUE(contains(run.err, "cannot open the X display")) << run.err;
}

TEST(HostEditor, ReportsAThirdPartyPluginWithoutEditor) {
  VELGATE_THIRD_PARTY_PLUGIN(kars, "Kars-vst.so");  // a synthesizer without editor
  const HostRun run = runHostOnDisplay({"editor", kars, "--seconds", "0"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_TRUE(contains(run.err, "the plug-in has no editor")) << run.err;
}

}  // namespace
}  // namespace velgate::testing
