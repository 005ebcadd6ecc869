// The editor's input and its calls into the host, in the host program on a real X server:
// input faster than the host's idle calls lands where it was made; every gesture that
// changes what the chunk saves tells the host once, on the host's thread; a host whose
// callbacks wait for its own thread does not deadlock with the editor. Each case runs in
// both host styles: the display handed over with events forwarded, and idle calls only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fxfile/PresetFile.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/host/EditorSteps.h"
#include "tests/host/HostFixture.h"

namespace velgate::testing {
namespace {

int CellNumber(int x, int y) { return x * 128 + y; }
// The line under "Output Channels": the current node's colour while there is one.
constexpr const char* kNodeLine = "100 582";
constexpr const char* kNodeLineNone = "44 44 44";
constexpr const char* kNodeLineSome = "192 255 0";

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

VSTPluginProgram SavedProgram(const std::string& path) {
  VSTPluginProgram p{};
  const PresetReadResult read = readPresetFile(path);
  EXPECT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.preset.chunk.size(), sizeof p);
  if (read.ok && read.preset.chunk.size() == sizeof p) std::memcpy(&p, read.preset.chunk.data(), sizeof p);
  return p;
}

class EditorEvents : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_FALSE(testDisplay().empty()) << "no Xvfb"; }
  std::string Style() const { return GetParam(); }
  std::string Folder(const std::string& name) const { return scratchFolder(name + "-" + GetParam()); }
};

// 31 motions 5 ms apart reach the plug-in in one or two batches; each acts on its own
// position. A press with a motion away right after it connects the pressed cell.
TEST_P(EditorEvents, FastInputActsWhereEachEventHappened) {
  const std::string program = Folder("editor-fast") + "/after.fxp";
  const std::string drag = "drag " + Cell(10, 50) + " " + Cell(40, 50) + " 31 5";
  const std::string pressAndAway = "drag " + Cell(5, 5) + " 300 20 1 0";
  const HostRun run = runHostOnDisplay(
      EditorArgs(VELGATE_PLUGIN_PATH, Style(), {drag, pressAndAway}, {"--clear-routes", "--log-calls", "--save-program", program}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  std::vector<int> expected;
  for (int x = 10; x <= 40; ++x) expected.push_back(CellNumber(x, 50));
  expected.push_back(CellNumber(5, 5));
  std::sort(expected.begin(), expected.end());
  const VSTPluginProgram p = SavedProgram(program);
  EXPECT_EQ(RoutedCells(p), expected);
  EXPECT_EQ(p.selectedCell, CellNumber(5, 5)) << "the pressed cell is the current node";
  // A whole drag is one gesture: one notice, not one per cell.
  const auto calls = CallsBySteps(run.out);
  ASSERT_TRUE(calls.count(drag)) << run.out;
  EXPECT_EQ(calls.at(drag), kNotice);
  EXPECT_EQ(calls.at(pressAndAway), kNotice);
}

// Every gesture that changes what the chunk saves makes one notice; a parameter's button
// its own automation; nothing comes from the audio thread or from any thread but the host's.
TEST_P(EditorEvents, EachGestureTellsTheHostOnceOnItsOwnThread) {
  struct Case {
    std::string step;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"click " + Cell(60, 60), kNotice},  // connects and selects
      {"click " + Channel(1), kNotice},
      {std::string("click ") + kAsInput, kNotice},
      {"click " + Cell(60, 60), kNotice},  // the current node: deselected, still connected
      {std::string("click ") + kCopy, {}},  // the clipboard is not saved
      {std::string("click ") + kPaste, kNotice},
      {std::string("click ") + kThru, {"audioMasterAutomate index=2 opt=1 thread=host"}},
      {std::string("click ") + kClear,
       Concat({"audioMasterAutomate index=1 opt=1 thread=host", "audioMasterAutomate index=1 opt=0 thread=host"},
              kNotice)},
      {"click " + Cell(70, 70) + " right", {}},  // nothing there after Clear: nothing changes
  };
  std::vector<std::string> actions;
  for (const Case& c : cases) actions.push_back(c.step);
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(), actions, {"--log-calls", "--audio"}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const auto calls = CallsBySteps(run.out);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].step);
    ASSERT_TRUE(calls.count(cases[i].step)) << run.out;
  }
  // Steps that come twice hold the calls of both.
  EXPECT_EQ(calls.at(cases[0].step), Concat(kNotice, kNotice));
  for (std::size_t i = 1; i < cases.size(); ++i) {
    if (cases[i].step == cases[0].step) continue;
    EXPECT_EQ(calls.at(cases[i].step), cases[i].calls) << cases[i].step;
  }
  EXPECT_FALSE(contains(run.out, "thread=audio")) << run.out;
  EXPECT_FALSE(contains(run.out, "thread=other")) << run.out;
}

// A host whose callbacks from other threads wait for its own thread, which meanwhile calls
// effEditIdle or closes the editor: the plug-in never holds what those calls need. While
// the host makes no idle calls, the idle thread handles the clicks and tells the host.
TEST_P(EditorEvents, CallbacksThatWaitForTheHostsThreadDoNotDeadlock) {
  const std::string program = Folder("editor-blocking") + "/after.fxp";
  const std::string cell = "click " + Cell(60, 60);
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(),
                                                  {
                                                      "idle off", "wait 300", std::string("click ") + kThru,
                                                      "idle on",  // effEditIdle while the automation waits
                                                      "wait 300", "idle off", "wait 300", cell,
                                                      "close",  // the close request while the notice waits
                                                      "idle on", "wait 300",
                                                  },
                                                  {"--log-calls", "--blocking-calls", "--save-program", program}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_FALSE(contains(run.err, "did not answer")) << run.err;
  const auto calls = CallsBySteps(run.out);
  ASSERT_TRUE(calls.count(std::string("click ") + kThru)) << run.out;
  EXPECT_EQ(calls.at(std::string("click ") + kThru),
            std::vector<std::string>{"audioMasterAutomate index=2 opt=1 thread=other"});
  // The notice begins before the close and ends once the host answers.
  std::vector<std::string> notice;
  for (const std::string& step : {cell, std::string("close"), std::string("idle on")}) {
    if (calls.count(step)) notice = Concat(notice, calls.at(step));
  }
  std::vector<std::string> fromIdleThread = kNotice;
  for (std::string& line : fromIdleThread) line.replace(line.find("thread=host"), 11, "thread=other");
  EXPECT_EQ(notice, fromIdleThread) << run.out;
  const VSTPluginProgram p = SavedProgram(program);
  EXPECT_EQ(p.selectedCell, CellNumber(60, 60));
  EXPECT_EQ(p.thru, 1);
}

INSTANTIATE_TEST_SUITE_P(Styles, EditorEvents, ::testing::Values("forward", "idle"));

// What the editor shows, read from the screen.
class EditorLooks : public EditorEvents {};

TEST_P(EditorLooks, TheEditorShowsTheToolkitsArrow) {
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(), {"move 300 300", "cursor"}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  // The toolkit's arrow is 24 x 24 and orange inside; the server's own arrow has no orange.
  const std::string line = fieldOf(run.out, "Cursor");
  ASSERT_EQ(line.rfind("24 x 24, ", 0), 0u) << run.out;
  EXPECT_GT(std::stoi(line.substr(9)), 50) << run.out;
}

TEST_P(EditorLooks, HighlightSwitchedOffLeavesNoStrips) {
  const std::string strip = Cell(100, 30);  // on row 30, on no node
  const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(),
      // From outside the grid: the pointer may still be where the last test left it.
      {"move 300 20", "move " + Cell(30, 30), "pixel " + strip + " 128 64 0", "param 5=0", "pixel " + strip + " 0 0 0"},
      {"--param", "5=1"}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_EQ(Pixels(run.out), (std::vector<std::string>{"128 64 0", "0 0 0"})) << run.out;
}

// Clear and Reset take the selected cell away: the panel names no node, and the channel
// buttons change no mask afterwards.
TEST_P(EditorLooks, ClearAndResetLeaveNoCurrentNode) {
  for (const char* action : {kClear, kReset}) {
    SCOPED_TRACE(action);
    const std::string program = Folder(std::string("editor-no-node-") + action[0] + action[1]) + "/after.fxp";
    const HostRun run = runHostOnDisplay(EditorArgs(VELGATE_PLUGIN_PATH, Style(),
                                                    {
                                                        "click " + Cell(3, 5),
                                                        std::string("pixel ") + kNodeLine + " " + kNodeLineSome,
                                                        std::string("click ") + action,
                                                        std::string("pixel ") + kNodeLine + " " + kNodeLineNone,
                                                        "click " + Channel(1),
                                                    },
                                                    {"--save-program", program}));
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(Pixels(run.out), (std::vector<std::string>{kNodeLineSome, kNodeLineNone})) << run.out;
    const VSTPluginProgram p = SavedProgram(program);
    EXPECT_EQ(p.selectedCell, -1);
    EXPECT_EQ(p.channelMasks[3][5], 0) << "a channel button after the node went changed its mask";
    EXPECT_EQ(RoutedCells(p).size(), action == kClear ? 0u : 128u);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, EditorLooks, ::testing::Values("forward", "idle"));

}  // namespace
}  // namespace velgate::testing
