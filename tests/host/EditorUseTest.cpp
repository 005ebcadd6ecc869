// The editor as a musician uses it, in the host program on a real X server: XTest clicks at
// the panel's pixels, the state read back from the chunk the host saves, the answers read
// from the screen. Each case runs in both host styles: the display handed over with events
// forwarded, and no display with idle calls only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fxfile/PresetFile.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/host/EditorSteps.h"
#include "tests/host/HostFixture.h"
#include "tests/support/PngWriter.h"

namespace velgate::testing {
namespace {

constexpr const char* kLabelsFace = "490 50";
constexpr const char* kThruFace = "396 18";

// The programs of a saved bank chunk.
std::vector<VSTPluginProgram> BankPrograms(const std::string& path) {
  const PresetReadResult read = readPresetFile(path);
  std::vector<VSTPluginProgram> programs;
  if (!read.ok || read.preset.chunk.size() != 10 * sizeof(VSTPluginProgram)) return programs;
  programs.resize(10);
  std::memcpy(programs.data(), read.preset.chunk.data(), read.preset.chunk.size());
  return programs;
}

class EditorUse : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_FALSE(testDisplay().empty()) << "no Xvfb"; }
  std::string Style() const { return GetParam(); }
};

TEST_P(EditorUse, ClicksOnThePanelChangeThePresetExactlyAsClicked) {
  const std::string folder = scratchFolder(std::string("editor-use-") + GetParam());
  const std::string bank = folder + "/after.fxb";
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(),
                                                  {
                                                      std::string("click ") + kThru,
                                                      std::string("click ") + kClear,
                                                      "click " + Cell(3, 5),
                                                      "click " + Channel(1),
                                                      "click " + Channel(10),
                                                      std::string("click ") + kCopy,
                                                      "program 1",
                                                      std::string("click ") + kPaste,
                                                      "program 0",
                                                      "pixel " + Cell(3, 5) + " 192 255 0",
                                                  },
                                                  {"--save-bank", bank}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  for (const char* line : {"Automated parameter 2 = 1", "Automated parameter 1 = 1", "Automated parameter 1 = 0"}) {
    EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
  }
  const std::vector<VSTPluginProgram> programs = BankPrograms(bank);
  ASSERT_EQ(programs.size(), 10u) << run.out;
  const int cell = 3 * 128 + 5;
  for (const int p : {0, 1}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(RoutedCells(programs[p]), std::vector<int>{cell}) << "cleared, then the one clicked cell";
    EXPECT_EQ(programs[p].channelMasks[3][5], 0x0201);
    EXPECT_EQ(programs[p].selectedCell, cell);
    EXPECT_EQ(programs[p].thru, 1);
  }
  EXPECT_EQ(RoutedCells(programs[2]).size(), 128u) << "an untouched program keeps the identity routing";
  // The selected cell is the current node, drawn in its own colour.
  EXPECT_EQ(Pixels(run.out), std::vector<std::string>{"192 255 0"}) << run.out;
}

// Reset restores every controller to itself after Clear emptied the grid; Presets and High
// switch their options in every program, and with High on the row and column under the
// pointer light up.
TEST_P(EditorUse, ResetPresetsAndHighAsClicked) {
  const std::string folder = scratchFolder(std::string("editor-reset-") + GetParam());
  const std::string bank = folder + "/after.fxb";
  const std::string high = "128 64 0", free = "0 0 0";
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(),
                                                  {
                                                      std::string("click ") + kClear,
                                                      std::string("click ") + kReset,
                                                      std::string("click ") + kPresets,
                                                      "move " + Cell(40, 90),
                                                      "pixel " + Cell(41, 90) + " " + free,  // High still off
                                                      std::string("click ") + kHigh,
                                                      "move " + Cell(40, 90),
                                                      "pixel " + Cell(41, 90) + " " + high,  // on the row
                                                      "pixel " + Cell(40, 91) + " " + high,  // on the column
                                                      "pixel " + Cell(41, 91) + " " + free,  // on neither
                                                  },
                                                  {"--save-bank", bank}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  for (const char* line : {"Automated parameter 1 = 1", "Automated parameter 0 = 1", "Automated parameter 0 = 0",
                           "Automated parameter 3 = 1", "Automated parameter 5 = 1"}) {
    EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
  }
  EXPECT_EQ(Pixels(run.out), (std::vector<std::string>{free, high, high, free})) << run.out;
  const std::vector<VSTPluginProgram> programs = BankPrograms(bank);
  ASSERT_EQ(programs.size(), 10u) << run.out;
  std::vector<int> identity;
  for (int i = 0; i < 128; ++i) identity.push_back(i * 128 + i);
  EXPECT_EQ(RoutedCells(programs[0]), identity);
  for (int p = 0; p < 10; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(programs[p].presetChange, 1);
    EXPECT_EQ(programs[p].highlight, 1);
    EXPECT_EQ(programs[p].labels, 0);
  }
}

TEST_P(EditorUse, AParameterTheHostSetsAppearsOnItsButton) {
  // Each pixel step waits a while for the colour named; the test reads what it found.
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(), {std::string("pixel ") + kLabelsFace + " 0 0 0",
                                                            std::string("pixel ") + kThruFace + " 0 0 0", "param 4=1",
                                                            "param 2=1", std::string("pixel ") + kLabelsFace + " 255 0 255",
                                                            std::string("pixel ") + kThruFace + " 255 128 0"}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  // Off: the buttons' black face; on: Labels magenta, Thru orange.
  EXPECT_EQ(Pixels(run.out), (std::vector<std::string>{"0 0 0", "0 0 0", "255 0 255", "255 128 0"})) << run.out;
}

TEST_P(EditorUse, RightClickAndModifiersAsAUserMeetsThem) {
  const std::string folder = scratchFolder(std::string("editor-modifiers-") + GetParam());
  const std::string program = folder + "/after.fxp";
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(),
                                                  {
                                                      "click " + Cell(7, 7) + " right",       // identity cell off
                                                      "click " + Cell(9, 1) + " left shift",  // blocked
                                                      "click " + Cell(9, 2) + " left control",
                                                      "press " + Cell(20, 30),  // a drag along three motions
                                                      "move " + Cell(21, 30),
                                                      "move " + Cell(22, 31),
                                                      "release",
                                                  },
                                                  {"--save-program", program}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const PresetReadResult read = readPresetFile(program);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.preset.chunk.size(), sizeof(VSTPluginProgram));
  VSTPluginProgram p;
  std::memcpy(&p, read.preset.chunk.data(), sizeof p);
  std::vector<int> expected;
  for (int i = 0; i < 128; ++i) {
    if (i != 7) expected.push_back(i * 128 + i);
  }
  for (const int added : {20 * 128 + 30, 21 * 128 + 30, 22 * 128 + 31}) expected.push_back(added);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(RoutedCells(p), expected);
  EXPECT_EQ(p.selectedCell, 22 * 128 + 31) << "the current node follows the drag";
}

// The channel buttons show what is stored: "As Input" is on exactly while the mask is 0.
TEST_P(EditorUse, ChannelButtonsAndAsInputFollowTheStoredMask) {
  const std::string folder = scratchFolder(std::string("editor-channels-") + GetParam());
  const std::string program = folder + "/after.fxp";
  const std::string on = "128 0 255", off = "0 0 0", channelOn = "0 0 255";
  const auto asInput = [](const std::string& colour) { return "pixel 185 587 " + colour; };
  const auto first = [](const std::string& colour) { return "pixel 250 587 " + colour; };
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(),
                                                  {
                                                      "click " + Cell(64, 7), asInput(on), first(off),  // new node: mask 0
                                                      "click " + Channel(1), asInput(off), first(channelOn),  // mask 1
                                                      "click 210 592", asInput(on), first(off),  // As Input: mask 0
                                                      "click 210 592", asInput(on), first(off),  // off alone: back on
                                                  },
                                                  {"--save-program", program}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_EQ(Pixels(run.out), (std::vector<std::string>{on, off, off, channelOn, on, off, on, off})) << run.out;
  const PresetReadResult read = readPresetFile(program);
  ASSERT_TRUE(read.ok) << read.error;
  VSTPluginProgram p;
  ASSERT_EQ(read.preset.chunk.size(), sizeof p);
  std::memcpy(&p, read.preset.chunk.data(), sizeof p);
  EXPECT_EQ(p.channelMasks[64][7], 0);
  EXPECT_EQ(p.selectedCell, 64 * 128 + 7);
}

// For a person to look at: the demo preset with labels and highlight on (the pointer over the
// grid), and a current node with its channel buttons.
TEST(EditorScreenshots, DemoPresetAndACurrentNode) {
  ASSERT_FALSE(testDisplay().empty()) << "no Xvfb";
  const std::string arch = VELGATE_ARCH;
  const std::string folder = scratchFolder("editor-screenshots");
  std::string demo = ArtifactPath("editor-demo-" + arch + ".png");
  std::string node = ArtifactPath("editor-node-" + arch + ".png");
  if (demo.empty()) demo = folder + "/demo.png";
  if (node.empty()) node = folder + "/node.png";
  const HostRun run = runHostOnDisplay(
      {"editor", VELGATE_PLUGIN_PATH, "--seconds", "0", "--program", demoFile("router-demo.fxp"), "--param", "4=1",
       "--param", "5=1", "--action", "move " + Cell(74, 71), "--action", "screenshot " + demo, "--action",
       "click " + Cell(64, 7), "--action", "click " + Channel(2), "--action", "click " + Channel(5), "--action", "move 300 20", "--action",
       "screenshot " + node});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_TRUE(contains(run.out, "screenshot " + demo)) << run.out;
  EXPECT_TRUE(contains(run.out, "screenshot " + node)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(BothHostStyles, EditorUse, ::testing::Values("forward", "idle"));

}  // namespace
}  // namespace velgate::testing
