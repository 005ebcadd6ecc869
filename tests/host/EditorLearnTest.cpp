// The activity markers and Learn, in the host program on a real X server, in both host
// styles: Control Changes played into the plug-in through its binary interface (the host's
// cc step runs a block with one), XTest clicks and keys, the markers read in the pixels and
// the routes in the program the host saves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/SLearnLayout.h"
#include "fxfile/PresetFile.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/host/EditorSteps.h"
#include "tests/host/HostFixture.h"
#include "tests/support/PngFile.h"

namespace velgate::testing {
namespace {

using namespace learnlayout;

constexpr const char* kLit = " 0 255 0";
constexpr const char* kInputGround = " 100 0 0";
constexpr const char* kOutputGround = " 77 81 84";
constexpr const char* kMarked = " 0 64 0";  // the learned column
constexpr const char* kLearnOn = " 0 128 0";
constexpr const char* kLearnOff = " 0 0 0";
// The activity markers stay lit for 400 ms after their controller was last seen.
constexpr const char* kMomentPassed = "wait 700";

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
std::string InputMarker(int c) { return At(InputMarkerX(c), InputMarkerY()); }
std::string OutputMarker(int c) { return At(OutputMarkerX(), OutputMarkerY(c)); }
// A pixel of the learn switch's face, away from its caption.
std::string LearnFace() { return At(kLearnButton.x + 3, kLearnButton.y + 3); }
std::string LearnSwitch() { return "click " + At(kLearnButton.CentreX(), kLearnButton.CentreY()); }
// A pixel of column c in a row where no route of the tests lies.
std::string ColumnPixel(int c) { return Cell(c, 100); }

VSTPluginProgram SavedProgramOrEmpty(const std::string& path) {
  VSTPluginProgram program{};
  const PresetReadResult read = readPresetFile(path);
  if (read.ok && read.preset.chunk.size() >= sizeof program) std::memcpy(&program, read.preset.chunk.data(), sizeof program);
  return program;
}

class EditorActivity : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_FALSE(testDisplay().empty()) << "no Xvfb"; }

  // Runs the steps and saves the current program; its pixel lines are in `pixels`.
  HostRun Run(const std::string& name, const std::vector<std::string>& actions, VSTPluginProgram& saved,
              const std::vector<std::string>& extra = {}) {
    const std::string path = scratchFolder(name + "-" + GetParam()) + "/program.fxp";
    std::vector<std::string> args = {"--save-program", path};
    args.insert(args.end(), extra.begin(), extra.end());
    const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, GetParam(), actions, args));
    saved = SavedProgramOrEmpty(path);
    pixels = Pixels(run.out);
    return run;
  }
  std::vector<std::string> pixels;
};

// A pixel step waiting for the colour, and what it then reads.
std::string Expect(const std::string& at, const char* colour) { return "pixel " + at + colour; }
std::string Colour(const char* colour) { return std::string(colour + 1); }

TEST_P(EditorActivity, MarkersLightForWhatArrivesAndWhatTheRoutingSendsThenGoDark) {
  VSTPluginProgram saved;
  const HostRun run = Run("activity",
                          {
                              "click " + Cell(1, 11),  // 1 also to 11, besides the identity routes
                              "cc 1 64 3",
                              Expect(InputMarker(1), kLit),
                              Expect(OutputMarker(1), kLit),
                              Expect(OutputMarker(11), kLit),
                              "pixel " + InputMarker(2),
                              "pixel " + OutputMarker(2),
                              "pixel " + InputMarker(11),
                              kMomentPassed,
                              Expect(InputMarker(1), kInputGround),
                              Expect(OutputMarker(11), kOutputGround),
                          },
                          saved);
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_EQ(pixels, (std::vector<std::string>{Colour(kLit), Colour(kLit), Colour(kLit), Colour(kInputGround),
                                              Colour(kOutputGround), Colour(kInputGround), Colour(kInputGround),
                                              Colour(kOutputGround)}))
      << run.out;
}

// The input label names the controller and its channel while its marker is lit.
TEST_P(EditorActivity, TheInputLabelNamesTheChannelWhileTheMarkerIsLit) {
  const std::string folder = scratchFolder(std::string("activity-label-") + GetParam());
  // The label is repainted in the same pass as the marker, right after it.
  const auto shot = [&](const std::string& name) { return "screenshot " + folder + "/" + name + ".png"; };
  VSTPluginProgram saved;
  const HostRun run = Run("activity-label",
                          {"move 550 5",  // away from the grid, whose numbers the pointer would show
                           "cc 74 10 3", Expect(InputMarker(74), kLit), "wait 100", shot("ch3"), kMomentPassed,
                           Expect(InputMarker(74), kInputGround), "wait 100", shot("dark"), "cc 74 10 4",
                           Expect(InputMarker(74), kLit), "wait 100", shot("ch4"), kMomentPassed, "cc 74 90 3",
                           Expect(InputMarker(74), kLit), "wait 100", shot("ch3-again")},
                          saved);
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  // The label's text pixels (orange), row by row.
  const auto label = [&](const std::string& name) {
    PngPicture picture;
    std::string error;
    std::string text;
    if (!ReadPng(folder + "/" + name + ".png", picture, error)) return error;
    for (int y = 604; y < 624; ++y) {
      for (int x = 206; x < 266; ++x) {
        const std::uint8_t* const p = picture.pixel(x, y);
        text += p[0] > 200 && p[1] > 60 && p[2] < 60 ? '#' : '.';
      }
    }
    return text;
  };
  const std::string ch3 = label("ch3");
  EXPECT_NE(ch3.find('#'), std::string::npos) << "the label names what arrived";
  EXPECT_EQ(label("dark").find('#'), std::string::npos) << "and is empty once the moment passed";
  EXPECT_NE(label("ch4"), ch3) << "another channel reads otherwise";
  EXPECT_EQ(label("ch3-again"), ch3) << "another value does not";
}

TEST_P(EditorActivity, LearnPicksTheColumnAndTheClickOnARowMakesTheCurrentRoute) {
  VSTPluginProgram saved;
  const HostRun run = Run("learn",
                          {
                              LearnSwitch(),
                              Expect(LearnFace(), kLearnOn),
                              "cc 74 64 3",
                              Expect(ColumnPixel(74), kMarked),
                              "cc 20 5",  // a second controller before the click moves the pick
                              Expect(ColumnPixel(20), kMarked),
                              "pixel " + ColumnPixel(74),
                              // Any column: the row is what the click picks.
                              "click " + Cell(5, 10),
                              Expect(Cell(20, 10), " 192 255 0"),  // the current route's green
                              Expect(ColumnPixel(20), " 0 0 0"),
                              Expect(LearnFace(), kLearnOff),
                              "cc 30 1",  // learn is over: nothing is picked
                              Expect(InputMarker(30), kLit),
                              "pixel " + ColumnPixel(30),
                          },
                          saved, {"--log-calls"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_EQ(pixels, (std::vector<std::string>{Colour(kLearnOn), Colour(kMarked), Colour(kMarked), "0 0 0",
                                              "192 255 0", "0 0 0", Colour(kLearnOff), Colour(kLit), "0 0 0"}))
      << run.out;
  EXPECT_TRUE(Routed(saved, 20, 10));
  EXPECT_FALSE(Routed(saved, 5, 10)) << "the clicked column is not the route's";
  EXPECT_FALSE(Routed(saved, 74, 10));
  EXPECT_EQ(RoutedCells(saved).size(), 129u) << "the identity routes and the learned one";
  EXPECT_EQ(saved.selectedCell, 20 * 128 + 10);
  EXPECT_EQ(saved.channelMasks[20][10], 0) << "a new route goes out on its input's channel";
  // The learned route is one edit for the host; moving knobs and switching learn are none.
  const auto calls = CallsBySteps(run.out);
  EXPECT_EQ(calls.at("click " + Cell(5, 10)), kNotice) << run.out;
  EXPECT_TRUE(calls.at("cc 74 64 3").empty()) << run.out;
  EXPECT_TRUE(calls.at(LearnSwitch()).empty()) << run.out;
}

// Each way of ending learn leaves the routing as it was, with the picked column unmarked; a
// click in the grid afterwards edits it as usual.
struct LearnEnd {
  const char* name;
  std::vector<std::string> steps;  // after Learn on and a controller picked (none for the last)
  bool picked;
};

class EditorLearnEnds : public ::testing::TestWithParam<std::tuple<const char*, LearnEnd>> {
 protected:
  void SetUp() override { ASSERT_FALSE(testDisplay().empty()) << "no Xvfb"; }
};

TEST_P(EditorLearnEnds, LearnEndsWithoutChangingARoute) {
  const auto& [style, end] = GetParam();
  std::vector<std::string> actions = {LearnSwitch()};
  if (end.picked) {
    actions.push_back("cc 74 64");
    actions.push_back(Expect(ColumnPixel(74), kMarked));
  }
  actions.insert(actions.end(), end.steps.begin(), end.steps.end());
  for (const std::string& step : std::vector<std::string>{Expect(LearnFace(), kLearnOff), "pixel " + ColumnPixel(74),
                                                          "cc 74 1", Expect(InputMarker(74), kLit),
                                                          "pixel " + ColumnPixel(74), "click " + Cell(5, 10)}) {
    actions.push_back(step);
  }
  const std::string path = scratchFolder(std::string("learn-end-") + end.name + "-" + style) + "/program.fxp";
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, style, actions, {"--save-program", path}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  std::vector<std::string> expected = {Colour(kLearnOff), "0 0 0", Colour(kLit), "0 0 0"};
  if (end.picked) expected.insert(expected.begin(), Colour(kMarked));
  EXPECT_EQ(Pixels(run.out), expected) << run.out;
  const VSTPluginProgram saved = SavedProgramOrEmpty(path);
  EXPECT_TRUE(Routed(saved, 5, 10)) << "the click after learn connects its own cell";
  EXPECT_FALSE(Routed(saved, 74, 10));
  EXPECT_TRUE(Routed(saved, 74, 74)) << "nothing of the picked column was changed";
  EXPECT_EQ(RoutedCells(saved).size(), 129u);
}

INSTANTIATE_TEST_SUITE_P(
    BothHostStyles, EditorLearnEnds,
    ::testing::Combine(
        ::testing::Values("forward", "idle"),
        ::testing::Values(LearnEnd{"switch_off", {LearnSwitch()}, true},
                          LearnEnd{"escape", {"move " + Cell(40, 40), "key Escape"}, true},
                          LearnEnd{"click_elsewhere", {"click 5 300"}, true},
                          // A right click in the grid ends it too, and disconnects nothing.
                          LearnEnd{"right_click_in_the_grid", {"click " + Cell(74, 74) + " right"}, true},
                          // Before anything was picked, a click in the grid ends learn and
                          // edits as usual.
                          LearnEnd{"grid_click_before_a_pick", {"click " + Cell(5, 10)}, false})),
    [](const ::testing::TestParamInfo<std::tuple<const char*, LearnEnd>>& info) {
      return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

INSTANTIATE_TEST_SUITE_P(BothHostStyles, EditorActivity, ::testing::Values("forward", "idle"));

}  // namespace
}  // namespace velgate::testing
