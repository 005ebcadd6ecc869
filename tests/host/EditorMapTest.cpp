// The editor's value-map page as a musician uses it, in the host program on a real X server:
// XTest clicks and drags on the page's controls, the map read back from the map section of
// the program the host saves, the host's calls under each step, and the transfer curve read
// from the screen, pixel by pixel, against the map's own transfer function. Each case runs in
// both host styles: the display handed over with events forwarded, and idle calls only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/SMapCurve.h"
#include "editor/SMapPageLayout.h"
#include "fxfile/PresetFile.h"
#include "plugin/ValueMap.h"
#include "plugin/ValueMapSection.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/host/EditorSteps.h"
#include "tests/host/HostFixture.h"
#include "tests/support/PngFile.h"
#include "tests/support/PngWriter.h"
#include "tests/support/ValueMapCases.h"

namespace velgate::testing {
namespace {

using mappage::Box;

// A point of the page (its own coordinates) in the editor window's.
std::string OnPage(int x, int y) {
  return std::to_string(mappage::kPage.x + x) + " " + std::to_string(mappage::kPage.y + y);
}
std::string Centre(const Box& b) { return OnPage(b.CentreX(), b.CentreY()); }
// Where a slider of the page sets value v.
std::string SliderAt(const Box& b, int low, int high, int v) {
  return OnPage(mappage::SliderX(b, low, high, v), b.CentreY());
}
std::string ValueAt(const Box& b, int v) { return SliderAt(b, 0, ValueMap::kMaxValue, v); }
const std::string kMapSwitch =
    std::to_string(mappage::kMapButton.CentreX()) + " " + std::to_string(mappage::kMapButton.CentreY());

// The curve view's origin in the editor window.
constexpr int kCurveLeft = mappage::kPage.x + mappage::kCurve.x;
constexpr int kCurveTop = mappage::kPage.y + mappage::kCurve.y;
// A step that waits until the curve shows input `in` sent as `out`.
std::string CurvePoint(int in, int out) {
  return "pixel " + std::to_string(kCurveLeft + mappage::CurvePointX(in)) + " " +
         std::to_string(kCurveTop + mappage::CurvePointY(out)) + " 192 255 0";
}

// The corner and the middle of a matrix cell: its outline and its fill.
std::string CellCorner(int x, int y) { return std::to_string(CellX(x) - 2) + " " + std::to_string(CellY(y) - 2); }

struct SavedChunk {
  VSTPluginProgram record{};
  std::size_t chunkSize = 0;
  std::vector<ValueMapRecord> maps;
  std::string error;
};

// The program chunk the host saved, with the records of its map section.
SavedChunk ReadSaved(const std::string& path) {
  SavedChunk saved;
  const PresetReadResult read = readPresetFile(path);
  if (!read.ok) {
    saved.error = read.error;
    return saved;
  }
  const std::vector<std::uint8_t>& chunk = read.preset.chunk;
  saved.chunkSize = chunk.size();
  if (chunk.size() < sizeof saved.record) {
    saved.error = "a chunk of " + std::to_string(chunk.size()) + " bytes";
    return saved;
  }
  std::memcpy(&saved.record, chunk.data(), sizeof saved.record);
  const unsigned char* const section = chunk.data() + sizeof saved.record;
  std::size_t count = 0;
  const ValueMapSectionCheck check = CheckValueMapSection(section, chunk.size() - sizeof saved.record, 1, count);
  if (check == ValueMapSectionCheck::Refused || check == ValueMapSectionCheck::Trailing) {
    saved.error = "a map section the plug-in does not read whole";
    return saved;
  }
  for (std::size_t i = 0; i < count; ++i) saved.maps.push_back(DecodeValueMapRecord(section, i));
  return saved;
}

// Compares the curve in a screenshot of the editor with the map: in each input's columns the
// curve colour lies exactly on the square of what the map sends, and nowhere when it drops
// the value. Empty when they agree, else the first difference.
std::string CurveDiffers(const std::string& screenshot, const ValueMap& map) {
  PngPicture shot;
  std::string error;
  if (!ReadPng(screenshot, shot, error)) return error;
  using mappage::CurvePointX;
  using mappage::CurvePointY;
  for (int in = 0; in < SMapCurve::kValues; ++in) {
    const int out = ApplyValueMap(map, in);
    for (int dx = 0; dx < mappage::kCurveScale; ++dx) {
      const int x = kCurveLeft + CurvePointX(in) + dx;
      std::vector<int> rows;
      for (int y = kCurveTop + 1; y < kCurveTop + mappage::kCurve.h - 1; ++y) {
        const std::uint8_t* const p = shot.pixel(x, y);
        if (p[0] == 192 && p[1] == 255 && p[2] == 0) rows.push_back(y - kCurveTop);
      }
      std::vector<int> expected;
      if (out != ValueMap::kNoValue) expected = {CurvePointY(out), CurvePointY(out) + 1};
      if (rows != expected) {
        std::string seen;
        for (const int r : rows) seen += " " + std::to_string(r);
        return "input " + std::to_string(in) + " (sends " + std::to_string(out) + "): curve rows" + seen +
               " at x " + std::to_string(x);
      }
    }
  }
  return "";
}

class EditorMap : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_FALSE(testDisplay().empty()) << "no Xvfb"; }
  std::string Style() const { return GetParam(); }
  std::string Folder(const std::string& name) const { return scratchFolder(name + "-" + GetParam()); }
  // Where a screenshot goes: the artifacts when the tests keep them, else the scratch folder.
  std::string Picture(const std::string& folder, const std::string& name) const {
    std::string path = ArtifactPath(name + "-" + Style() + "-" + VELGATE_ARCH + ".png");
    return path.empty() ? folder + "/" + name + ".png" : path;
  }
};

// Each control changes the current route's map as clicked, a whole drag is one edit for the
// host, a click that changes nothing tells it nothing, and the curve on the screen is the
// transfer function of what was saved.
TEST_P(EditorMap, EditsChangeTheMapOneNoticeEachAndTheCurveShowsIt) {
  const std::string folder = Folder("editor-map");
  const std::string program = folder + "/mapped.fxp";
  const std::string shot = Picture(folder, "editor-map-edits");
  const std::string invert = "click " + Centre(mappage::kInvert);
  const std::string drag = "drag " + ValueAt(mappage::kInLow, 0) + " " + ValueAt(mappage::kInLow, 32) + " 8 5";
  const std::string drop = "click " + Centre(mappage::kDrop);
  const std::string curve = "click " + SliderAt(mappage::kCurveSlider, -ValueMap::kMaxCurve, ValueMap::kMaxCurve, 2);
  const std::string outHigh = "click " + ValueAt(mappage::kOutHigh, 10);
  const ValueMap expected = Map(32, 127, 127, 10, 2, true);
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(),
                                                  {
                                                      "click " + Cell(64, 64),  // the identity route: current
                                                      "click " + kMapSwitch,
                                                      invert,
                                                      drag,
                                                      drop,
                                                      curve,
                                                      outHigh,
                                                      "click " + Centre(mappage::kDrop) + " left",  // on already
                                                      CurvePoint(127, 10),
                                                      "move 300 20",  // the pointer off the controls
                                                      "screenshot " + shot,
                                                  },
                                                  {"--log-calls", "--save-program", program}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const auto calls = CallsBySteps(run.out);
  for (const std::string& step : {invert, drag, drop, curve, outHigh}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(calls.count(step)) << run.out;
    EXPECT_EQ(calls.at(step), kNotice);
  }
  const std::string again = "click " + Centre(mappage::kDrop) + " left";
  ASSERT_TRUE(calls.count(again)) << run.out;
  EXPECT_TRUE(calls.at(again).empty()) << "nothing changed, nothing told";

  const SavedChunk saved = ReadSaved(program);
  ASSERT_TRUE(saved.error.empty()) << saved.error;
  ASSERT_EQ(saved.maps.size(), 1u);
  EXPECT_EQ(saved.maps[0].input, 64);
  EXPECT_EQ(saved.maps[0].output, 64);
  EXPECT_EQ(saved.maps[0].map, expected) << "0-127 -> 0-127 inverted, In low dragged to 32, drop, curve +2, "
                                            "Out high 10";
  EXPECT_EQ(RoutedCells(saved.record).size(), 128u) << "the routing is as it was";
  EXPECT_EQ(CurveDiffers(shot, expected), "");
}

// The one-click edits and the switch mode; a mapped cell in the matrix looks apart from a
// plain route, as the current node too; disconnecting a route drops its map, so connecting it
// again starts plain, and a program without maps saves today's chunk.
TEST_P(EditorMap, OneClickEditsSwitchModeAndMappedCellsInTheMatrix) {
  const std::string folder = Folder("editor-map-cells");
  const std::string program = folder + "/after.fxp";
  const std::string switched = Picture(folder, "editor-map-switch");
  const std::string straight = Picture(folder, "editor-map-straight");
  const std::string orange = "255 128 0", lime = "192 255 0", grey = "128 128 128", blue = "0 0 255";
  const std::string reset = "click " + Centre(mappage::kReset);
  const std::string resetAgain = reset + " left";
  const HostRun run = runHostOnDisplay(
      EditorArgs(VELGATE_PLUGIN_PATH, Style(),
                 {
                     "click " + Cell(20, 20),
                     "click " + kMapSwitch,
                     "click " + Centre(mappage::kInvert),
                     CurvePoint(0, 127),
                     "click " + kMapSwitch,  // back to the matrix
                     "pixel " + Cell(20, 20) + " " + lime,        // the current node, mapped:
                     "pixel " + CellCorner(20, 20) + " " + orange,  // its outline orange
                     "click " + Cell(30, 30),
                     "pixel " + Cell(20, 20) + " " + orange,  // mapped, not current
                     "pixel " + CellCorner(20, 20) + " " + grey,
                     "pixel " + Cell(30, 30) + " " + lime,  // plain and current
                     "pixel " + CellCorner(30, 30) + " " + lime,
                     "pixel " + Cell(31, 31) + " " + blue,  // plain
                     "click " + kMapSwitch,
                     "click " + Centre(mappage::kSwitch),
                     CurvePoint(64, 127),
                     "screenshot " + switched,
                     "click " + Centre(mappage::kInLow),  // In low 64: the middle moves to 96
                     "click " + Centre(mappage::kStraight),  // switch off, straight
                     CurvePoint(80, ApplyValueMap(Map(64, 127, 0, 127), 80)),  // 0 while it switched
                     "screenshot " + straight,
                     reset,
                     resetAgain,
                     "click " + kMapSwitch,
                     "click " + Cell(20, 20) + " right",  // disconnected: its map goes
                     "click " + Cell(20, 20),             // connected again, plain
                     "click " + Cell(64, 7),
                     "pixel " + Cell(20, 20) + " " + blue,
                 },
                 {"--log-calls", "--save-program", program}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  // The curve's three points among the cells'.
  EXPECT_EQ(Pixels(run.out),
            (std::vector<std::string>{lime, lime, orange, orange, grey, lime, lime, blue, lime, lime, blue}))
      << run.out;
  EXPECT_EQ(CurveDiffers(switched, Map(0, 127, 0, 127, 0, false, true)), "");
  EXPECT_EQ(CurveDiffers(straight, Map(64, 127, 0, 127)), "");
  const auto calls = CallsBySteps(run.out);
  ASSERT_TRUE(calls.count(reset) && calls.count(resetAgain)) << run.out;
  EXPECT_EQ(calls.at(reset), kNotice);
  EXPECT_TRUE(calls.at(resetAgain).empty()) << "no map left to reset";

  const SavedChunk saved = ReadSaved(program);
  ASSERT_TRUE(saved.error.empty()) << saved.error;
  EXPECT_TRUE(saved.maps.empty());
  EXPECT_EQ(saved.chunkSize, sizeof(VSTPluginProgram)) << "no maps: today's program chunk";
}

INSTANTIATE_TEST_SUITE_P(BothHostStyles, EditorMap, ::testing::Values("forward", "idle"));

}  // namespace
}  // namespace velgate::testing
