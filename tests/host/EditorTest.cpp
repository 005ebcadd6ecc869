// The host's editor mode on a real X server: window size, repeated open, close and unload.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/HostFixture.h"
#include "tests/support/PngWriter.h"

namespace velgate::testing {
namespace {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rows;  // each row: its filter byte, then 3 bytes a pixel
};

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Reads the PNG files the host writes: one IDAT of stored deflate blocks.
bool readHostPng(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t at = 8;
  while (at + 8 <= file.size()) {
    const std::uint32_t length = be32(file, at);
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::size_t body = at + 8;
    if (body + length > file.size()) return false;
    if (type == "IHDR") {
      picture.width = be32(file, body);
      picture.height = be32(file, body + 4);
    } else if (type == "IDAT") {
      for (std::size_t block = body + 2; block + 5 <= body + length - 4;) {
        const std::size_t n = file[block + 1] | (std::size_t{file[block + 2]} << 8);
        picture.rows.insert(picture.rows.end(), file.begin() + static_cast<std::ptrdiff_t>(block + 5),
                            file.begin() + static_cast<std::ptrdiff_t>(block + 5 + n));
        if ((file[block] & 1) != 0) break;
        block += 5 + n;
      }
    }
    at = body + length + 4;
  }
  return picture.rows.size() == picture.height * (1 + 3 * std::size_t{picture.width});
}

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
  Picture shot;
  ASSERT_TRUE(readHostPng(picture, shot)) << picture;
  ASSERT_EQ(shot.width, 120u);
  ASSERT_EQ(shot.height, 80u);
  std::size_t white = 0;
  for (std::size_t row = 0; row < shot.height; ++row) {
    const std::uint8_t* const pixels = shot.rows.data() + row * (1 + 3 * std::size_t{shot.width}) + 1;
    for (std::size_t i = 0; i < 3 * std::size_t{shot.width}; i += 3) {
      if (pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255) ++white;
    }
  }
  EXPECT_EQ(white, std::size_t{shot.width} * shot.height) << "the plug-in's window was not painted";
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
