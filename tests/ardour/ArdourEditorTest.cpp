// Our editor in Ardour's own window, the host of the style that forwards X events through
// `_XEventProc`: Debian's Ardour 7 on a private Xvfb, its engine on a private JACK server on
// the dummy backend, a session whose MIDI track carries the VST 2 build and the LV2 build,
// one of them with its editor window open, as Ardour reopens plug-in windows that were open
// when a session was saved. A click and a drag that reaches Ardour at once must mark the
// session modified, and what Ardour saves of that build on Ctrl+S must hold exactly those
// routes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "plugin/VSTPluginProgram.h"
#include "tests/ardour/ArdourFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EditorCells.h"
#include "tests/support/PngWriter.h"
#include "tests/support/XWindows.h"
#include "tests/support/XvfbServer.h"

namespace velgate::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kSampleRate = 48000;
constexpr int kEditorWidth = 562, kEditorHeight = 636;

// The attribute's value in the first tag that starts with `tag` and holds `marker`.
std::string AttributeOf(const std::string& xml, const std::string& tag, const std::string& marker,
                        const std::string& attribute) {
  for (std::size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1)) {
    const std::string element = xml.substr(at, xml.find('>', at) - at);
    if (element.find(marker) != std::string::npos) return Text(element, Between(element, attribute + "=\"", "\""));
  }
  return {};
}

// Cell numbers (input * 128 + output) as "input:output".
std::string Shown(const std::set<int>& cells) {
  std::string text;
  for (const int cell : cells) {
    text += " " + std::to_string(cell / kControllerCount) + ":" + std::to_string(cell % kControllerCount);
  }
  return text.empty() ? " none" : text;
}

constexpr int Cell(int in, int out) { return in * kControllerCount + out; }

// The build whose editor the session opens, by the processor type Ardour saves for it.
struct Build {
  const char* name;
  const char* type;
};

class ArdourEditor : public ArdourTest, public ::testing::WithParamInterface<Build> {
 protected:
  void SetUp() override {
    for (const char* program : {"ardour", "jackd", "jack_wait"}) {
      if (FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
    }
    // One name from run to run: JACK's registry gives a killed server's place back only to a
    // server of the same name.
    jackName_ = "velgate-ardour";
    // Ardour starts its engine on JACK without asking, and warns of no memory limit: the
    // test runs where the limit cannot be raised.
    Prepare("    <Option name=\"try-autostart-engine\" value=\"1\"/>\n"
            "    <Option name=\"no-memory-warning\" value=\"1\"/>\n",
            "    <AudioMIDISetup>\n      <EngineStates>\n"
            "        <State backend=\"JACK\" driver=\"\" device=\"\" input-device=\"\" output-device=\"\" sample-rate=\"" +
                std::to_string(kSampleRate) +
                "\" buffer-size=\"1024\" n-periods=\"2\" input-latency=\"0\" output-latency=\"0\" lm-input=\"\" "
                "lm-output=\"\" active=\"1\" use-buffered-io=\"0\" midi-option=\"\" lru=\"1\">\n"
                "          <MIDIDevices/>\n        </State>\n"
            "      </EngineStates>\n    </AudioMIDISetup>\n");
    // Ardour's welcome for a new user is not for a home that has seen it.
    WriteFile(folder_ + "/home/.config/ardour7/.a7", "");
    ASSERT_NO_FATAL_FAILURE(Scan());
    ASSERT_NO_FATAL_FAILURE(CreateSession(true));
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithTheSession());

    xvfb_ = std::make_unique<XvfbServer>(std::vector<std::string>{"-screen", "0", "1600x1000x24"});
    ASSERT_TRUE(xvfb_->Running()) << "no Xvfb";
    x_ = std::make_unique<XWindows>(xvfb_->Name());
    ASSERT_TRUE(x_->Open());
    const std::map<std::string, std::string> jackEnv = {
        {"JACK_DEFAULT_SERVER", jackName_}, {"JACK_NO_AUDIO_RESERVATION", "1"}, {"LD_PRELOAD", ""}};
    ASSERT_TRUE(StartJackd(jackd_, jackName_, kSampleRate, jackEnv, folder_ + "/jackd.log")) << "JACK did not start";
    std::map<std::string, std::string> env = ArdourVariables();
    env.insert({{"DISPLAY", xvfb_->Name()},
                {"JACK_DEFAULT_SERVER", jackName_},
                {"JACK_NO_AUDIO_RESERVATION", "1"},
                {"LC_ALL", "C.UTF-8"},
                {"LANGUAGE", ""},
                {"NO_AT_BRIDGE", "1"},
                {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                {"LD_PRELOAD", ""}});
    ASSERT_TRUE(ardour_.Start({"ardour", SessionPath()}, env, folder_ + "/ardour.log"));
  }

  void TearDown() override {
    if (HasFailure() && x_ != nullptr && x_->Open()) {
      for (const auto& [title, name] : {std::pair{"sess - Ardour", "main"}, std::pair{"Router: Velgate-Router", "editor"},
                                        std::pair{"", "top"}}) {  // a dialog in the way
        const WindowSpot spot = x_->FindByTitle(title);
        const std::string path = ArtifactPath(std::string("ardour-") + GetParam().name + "-" + name + ".png");
        if (spot.window != 0 && !path.empty()) x_->Screenshot(spot.window, path);
      }
      std::cout << "--- ardour.log\n" << ReadFile(folder_ + "/ardour.log").substr(0, 6000) << "\n";
      // Whether the server closed Ardour ("JACK HALTED" above), and why.
      std::cout << "--- jackd.log\n" << ReadFile(folder_ + "/jackd.log").substr(0, 3000) << "\n";
    }
    // Ardour first: it is JACK's client. A modified session makes it ask before quitting.
    ardour_.Stop(1000);
    // jackd waits 5 s for a client killed in the middle of a period before it ends; killed
    // itself, it would leave its place in JACK's registry behind.
    jackd_.Stop(10000);
    x_.reset();
    xvfb_.reset();
    if (!HasFailure() && !folder_.empty()) fs::remove_all(folder_);
  }

  // Ardour keeps its windows in the session's <Extra><UI>, a plug-in's as P-<route>-<plug-in>,
  // and opens those saved visible when it opens the session.
  void OpenEditorWithTheSession() {
    std::string xml = ReadFile(SessionPath());
    const std::string route = AttributeOf(xml, "<Route ", "name=\"Router\"", "id");
    const std::string processor = AttributeOf(xml, "<Processor ", std::string("type=\"") + GetParam().type + "\"", "id");
    ASSERT_FALSE(route.empty() || processor.empty()) << "no track with our plug-in in the session";
    ASSERT_EQ(xml.find("<Extra>"), std::string::npos) << "the Lua-made session has no window state to keep";
    const std::size_t end = xml.rfind("</Session>");
    ASSERT_NE(end, std::string::npos);
    xml.insert(end, "  <Extra>\n    <UI>\n      <Window name=\"P-" + route + "-" + processor +
                        "\" visible=\"1\" x-off=\"0\" y-off=\"0\" x-size=\"-1\" y-size=\"-1\" custom-ui=\"1\"/>\n"
                        "    </UI>\n  </Extra>\n");
    // Made on the dummy backend, whose device Ardour would ask about on JACK, which has none.
    const Span hints = Between(xml, "<EngineHints ", "/>");
    if (hints.found()) xml = Replaced(xml, hints, "");
    WriteFile(SessionPath(), xml);
  }

  std::string MainTitle() const {
    const WindowSpot main = x_->FindByTitle("sess - Ardour");
    return main.window != 0 ? x_->Title(main.window) : std::string();
  }
  bool Modified() const { return MainTitle().rfind("*", 0) == 0; }

  // jackd 1.9.21 now and then reads the requests of Ardour's client out of step ("CheckSize
  // error", "Unknown request" in its log) and closes it: Ardour says "JACK HALTED" and runs no
  // more blocks, so an LV2 edit never reaches it. Nothing of ours is left to test then.
  bool JackClosedArdour() const {
    return ReadFile(folder_ + "/ardour.log").find("JACK HALTED") != std::string::npos;
  }
  static constexpr const char* kJackClosedArdour = "jackd closed Ardour's client (see jackd.log): nothing to test";

  // The bank the saved session holds for the build, where Ardour keeps each format's state:
  // the VST 2 chunk in the session file, the LV2 state beside it.
  std::vector<std::uint8_t> SavedBank() const {
    const std::string xml = ReadFile(SessionPath());
    return std::string(GetParam().type) == "lv2" ? Lv2Bank(ReadFile(Lv2StatePath(xml))) : SessionChunk(xml);
  }

  std::string jackName_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<XWindows> x_;
  ChildProcess jackd_, ardour_;
};

TEST_P(ArdourEditor, ClickAndBatchedDragAreSavedWithTheSession) {
  const WindowSpot host = x_->WaitForTitle("Router: Velgate-Router", 90s);
  if (host.window == 0 && JackClosedArdour()) GTEST_SKIP() << kJackClosedArdour;
  ASSERT_NE(host.window, 0u) << "Ardour did not open our plug-in's window with the session";
  WindowSpot editor;
  const auto found = [&] { return (editor = x_->FindDescendant(host.window, kEditorWidth, kEditorHeight)).window != 0; };
  ASSERT_TRUE(WaitUntil(found, 10s)) << "no editor of ours in Ardour's plug-in window";
  ASSERT_TRUE(WaitUntil([&] { return x_->PixelOf(editor.window, CellX(0), CellY(0)) != "0 0 0"; }, 10s))
      << "the editor never painted its identity routing";
  const WindowSpot main = x_->WaitForTitle("sess - Ardour", 10s);
  ASSERT_NE(main.window, 0u);
  ASSERT_FALSE(Modified()) << MainTitle();

  std::set<int> expected;
  for (int c = 0; c < kControllerCount; ++c) expected.insert(Cell(c, c));  // a new instance's identity routing
  x_->Click(editor.x + CellX(3), editor.y + CellY(5));
  expected.insert(Cell(3, 5));
  const bool told = WaitUntil([&] { return Modified(); }, 5s);
  if (!told && JackClosedArdour()) GTEST_SKIP() << kJackClosedArdour;
  EXPECT_TRUE(told) << "Ardour was not told of the click: " << MainTitle();
  // Across inputs 20 to 40 on output 36, each motion sent at once: Ardour reads them in one go.
  std::vector<std::pair<int, int>> points;
  for (int in = 20; in <= 40; ++in) {
    points.push_back({editor.x + CellX(in), editor.y + CellY(36)});
    expected.insert(Cell(in, 36));
  }
  x_->Drag(points, 0ms);

  // Ctrl+S where Ardour's main window takes keys: clear of the plug-in's window.
  const fs::file_time_type before = fs::last_write_time(SessionPath());
  x_->Click(main.x + main.width - 300, main.y + main.height / 2);
  x_->PressKey("s", true);
  const bool savedOnKey = WaitUntil([&] { return fs::last_write_time(SessionPath()) != before && !Modified(); }, 20s);
  if (!savedOnKey && JackClosedArdour()) GTEST_SKIP() << kJackClosedArdour;
  ASSERT_TRUE(savedOnKey) << "Ardour did not save on Ctrl+S: " << MainTitle();
  std::vector<std::uint8_t> bank;
  ASSERT_TRUE(WaitUntil([&] { return (bank = SavedBank()).size() == 10 * sizeof(VSTPluginProgram); }, 5s))
      << "no bank of ours in the saved session";
  VSTPluginProgram program;
  std::memcpy(&program, bank.data(), sizeof program);
  const std::vector<int> cells = RoutedCells(program);
  const std::set<int> saved(cells.begin(), cells.end());
  std::set<int> missing, extra;
  for (const auto& cell : expected) if (!saved.count(cell)) missing.insert(cell);
  for (const auto& cell : saved) if (!expected.count(cell)) extra.insert(cell);
  EXPECT_TRUE(missing.empty() && extra.empty()) << "missing:" << Shown(missing) << "\nextra:" << Shown(extra);
}

INSTANTIATE_TEST_SUITE_P(Builds, ArdourEditor, ::testing::Values(Build{"vst", "lxvst"}, Build{"lv2", "lv2"}),
                         [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velgate::testing
