// Our plug-in in a real host as a musician meets it: Debian's Qtractor on a private Xvfb,
// its audio through a private JACK server on the dummy backend, a session with one MIDI
// track carrying the plug-in. Each test opens the editor from the track's plug-in list, works
// in it with XTest, and asks Qtractor (SIGUSR1) to save: Qtractor must mark the session
// modified, and the chunk it saves must hold exactly what was done. Qtractor calls
// effEditIdle every 66 ms and hands over no display, so the editor's events reach it in
// batches.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin/VSTPluginProgram.h"
#include "tests/qtractor/QtractorFiles.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EditorCells.h"
#include "tests/support/Lv2StateText.h"
#include "tests/support/PngWriter.h"
#include "tests/support/XWindows.h"
#include "tests/support/XvfbServer.h"

namespace velgate::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kSampleRate = 44100;
constexpr int kPrograms = 10;
// The build's LV2 bundle folder.
const std::string kLv2Path = std::string(VELGATE_BINARY_DIR) + "/lv2";
constexpr char kLv2Uri[] = "https://velgate-router.org/plugins/router";
// Where the session asks Qtractor to open our editor: clear of the main window's track list.
constexpr int kEditorX = 660;
constexpr int kEditorY = 300;
// The track's plug-in list sits in the track list's Bus column, in the first track's row;
// a double-click there opens the plug-in's editor (OpenEditor in the configuration). The
// item's light turns green once the plug-in is loaded and active.
constexpr int kPluginItemX = 180;
constexpr int kPluginItemY = 180;
constexpr int kPluginLightX = 158;

bool IsGreen(const std::string& rgb) {
  int r = 0, g = 0, b = 0;
  std::istringstream in(rgb);
  return static_cast<bool>(in >> r >> g >> b) && g > 200 && r < 100 && b < 100;
}

// Panel pixels of the editor.
constexpr int ChannelX(int channel) { return 256 + 18 * (channel - 1); }
constexpr int kChannelY = 592;
constexpr int kFirstChannelFaceX = 250, kChannelFaceY = 587;
const char* const kChannelOn = "0 0 255";

std::string Tail(const std::string& path, std::size_t bytes = 4000) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

std::vector<VSTPluginProgram> Programs(const std::vector<std::uint8_t>& chunk) {
  std::vector<VSTPluginProgram> programs;
  if (chunk.size() != kPrograms * sizeof(VSTPluginProgram)) return programs;
  programs.resize(kPrograms);
  std::memcpy(programs.data(), chunk.data(), chunk.size());
  return programs;
}

// The cells whose route or channel mask differ between two programs, as "input:output".
std::string ChangedCells(const VSTPluginProgram& before, const VSTPluginProgram& after) {
  std::ostringstream text;
  for (int in = 0; in < kControllerCount; ++in) {
    for (int out = 0; out < kControllerCount; ++out) {
      const bool was = (before.routes[in][out / 32] >> (out % 32)) & 1u;
      const bool is = (after.routes[in][out / 32] >> (out % 32)) & 1u;
      if (was != is || before.channelMasks[in][out] != after.channelMasks[in][out]) {
        text << in << ":" << out << (is ? " on" : " off") << " mask " << after.channelMasks[in][out] << "; ";
      }
    }
  }
  return text.str();
}

class QtractorHost : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"qtractor", "jackd", "jack_wait"}) {
      if (FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
    }
    folder_ = (fs::path(VELGATE_BINARY_DIR) / "test-scratch" / "qtractor" / std::to_string(getpid())).string();
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "/vst");
    session_ = folder_ + "/session/edit.qts";

    xvfb_ = std::make_unique<XvfbServer>();
    ASSERT_TRUE(xvfb_->Running()) << "no Xvfb";
    x_ = std::make_unique<XWindows>(xvfb_->Name());
    ASSERT_TRUE(x_->Open());

    // The x86_64 plug-in, from a folder on Qtractor's VST path.
    const std::string plugin = folder_ + "/vst/velgate-router.so";
    fs::copy_file(VELGATE_PLUGIN_PATH, plugin, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(WriteQtractorConfig(folder_ + "/config", folder_ + "/vst", kLv2Path));
    ASSERT_TRUE(WriteSession(session_, "edit", kSampleRate, SessionPluginFor(plugin)));

    // A JACK server of our own: nothing reaches another developer's or the machine's.
    // One name from run to run: JACK's registry gives a killed server's place back only to a
    // server of the same name.
    jackName_ = "velgate-qtractor";
    const std::map<std::string, std::string> jackEnv = {
        {"JACK_DEFAULT_SERVER", jackName_}, {"JACK_NO_AUDIO_RESERVATION", "1"}, {"LD_PRELOAD", ""}};
    ASSERT_TRUE(StartJackd(jackd_, jackName_, kSampleRate, jackEnv, folder_ + "/jackd.log"))
        << "JACK did not start\n" << Tail(folder_ + "/jackd.log");

    std::map<std::string, std::string> env = {
        {"DISPLAY", xvfb_->Name()},
        {"HOME", folder_},
        {"XDG_CONFIG_HOME", folder_ + "/config"},
        {"XDG_RUNTIME_DIR", folder_ + "/runtime"},
        {"XDG_CACHE_HOME", folder_ + "/cache"},
        {"XDG_DATA_HOME", folder_ + "/data"},
        {"JACK_DEFAULT_SERVER", jackName_},
        {"JACK_NO_AUDIO_RESERVATION", "1"},
        // The title's "[modified]" is Qtractor's English text.
        {"LC_ALL", "C.UTF-8"},
        {"LANGUAGE", ""},
        {"NO_AT_BRIDGE", "1"},
        {"QT_ACCESSIBILITY", "0"},
        {"QT_QPA_PLATFORM", "xcb"},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"LD_PRELOAD", ""},
        {"LV2_PATH", kLv2Path},
    };
    fs::create_directories(folder_ + "/runtime");
    fs::permissions(folder_ + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    // Qtractor's MIDI engine needs an ALSA sequencer; without the device our stand-in answers.
    const int seq = open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (seq >= 0) {
      close(seq);
    } else {
      env["LD_PRELOAD"] = VELGATE_SEQ_STANDIN;
    }
    ASSERT_TRUE(qtractor_.Start({"qtractor", session_}, env, folder_ + "/qtractor.log"));
  }

  // The plug-in on the session's track: the VST 2 build, or the LV2 build with a new
  // instance's state, unless a test asks for another.
  virtual SessionPlugin SessionPluginFor(const std::string& vstPlugin) const {
    if (Lv2()) return {kLv2Uri, kEditorX, kEditorY, "LV2", {}};
    return {vstPlugin, kEditorX, kEditorY, "VST2", {}};
  }

  void TearDown() override {
    if (HasFailure() && x_ != nullptr && x_->Open()) {
      for (const auto& [title, name] : {std::pair{"edit.qts", "qtractor-main.png"},
                                        std::pair{"Velgate-Router", "qtractor-editor.png"}}) {
        const WindowSpot spot = x_->FindByTitle(title);
        const std::string path = ArtifactPath(name);
        if (spot.window != 0 && !path.empty()) x_->Screenshot(spot.window, path);
      }
      std::cout << "--- qtractor.log\n" << Tail(folder_ + "/qtractor.log") << "\n--- jackd.log\n"
                << Tail(folder_ + "/jackd.log") << "\n";
    }
    // Qtractor first: it is JACK's client. A modified session makes it ask before quitting,
    // so it gets a short grace and then SIGKILL.
    qtractor_.Stop(1000);
    jackd_.Stop(5000);
    x_.reset();
    xvfb_.reset();
    // What a failed run leaves (logs, the saved session) stays for a person to read.
    if (!HasFailure() && !folder_.empty()) fs::remove_all(folder_);
  }

  std::string MainTitle() const {
    const WindowSpot main = x_->FindByTitle("edit.qts");
    return main.window != 0 ? x_->Title(main.window) : std::string();
  }

  // Asks Qtractor to save (SIGUSR1) and reads the session file it writes.
  std::string Save() {
    fs::remove(session_);
    if (!qtractor_.Signal(SIGUSR1)) return {};
    return ReadWhenComplete(session_, 20000);
  }

  // Waits for the session, then opens our editor from the track's plug-in list and waits
  // for its first paint. Sets main_ and editor_; check with HasFatalFailure().
  void OpenEditor() {
    main_ = x_->WaitForTitle("edit.qts", 60s);
    ASSERT_NE(main_.window, 0u) << "Qtractor did not open the session\n" << Tail(folder_ + "/qtractor.log");
    ASSERT_TRUE(WaitUntil([&] { return IsGreen(x_->PixelOf(main_.window, kPluginLightX, kPluginItemY)); }, 30s))
        << "the track's plug-in list never showed our plug-in active";
    for (int attempt = 0; attempt < 5 && editor_.window == 0; ++attempt) {
      x_->DoubleClick(main_.x + kPluginItemX, main_.y + kPluginItemY);
      editor_ = x_->WaitForTitle("Velgate-Router - Track 1", 3s);
    }
    ASSERT_NE(editor_.window, 0u) << "the editor did not open from the plug-in list";
    EXPECT_EQ(editor_.width, 562);
    EXPECT_EQ(editor_.height, 636);
    // The panel is painted once the host's idle calls have begun.
    ASSERT_TRUE(WaitUntil([&] { return x_->PixelOf(editor_.window, CellX(0), CellY(0)) != "0 0 0"; }, 10s))
        << "the editor never painted its identity routing";
    // Qt may still place the window after it is first shown (the LV2 UI's frame takes the
    // size the UI asks for): the pointer is aimed at where it stays, read afresh.
    WindowSpot last = editor_;
    ASSERT_TRUE(WaitUntil(
        [&] {
          std::this_thread::sleep_for(200ms);
          const WindowSpot now = x_->WaitForTitle("Velgate-Router - Track 1", 1s);
          const bool still = now.window == last.window && now.x == last.x && now.y == last.y;
          last = now;
          return still;
        },
        10s))
        << "the editor window kept moving";
    editor_ = last;
  }

  // Saves through Qtractor and reads the ten programs of our chunk (or of the LV2 build's
  // state) out of the session, and the parameter values saved beside it.
  void SavedBank(std::vector<VSTPluginProgram>& programs, std::map<int, std::string>* params = nullptr) {
    const std::string xml = Save();
    ASSERT_FALSE(xml.empty()) << "Qtractor did not save on SIGUSR1";
    if (params != nullptr) *params = PluginParamsOfSession(xml);
    std::vector<std::uint8_t> bank;
    if (Lv2()) {
      const SavedChunk state = Lv2StateOfSession(xml);
      ASSERT_TRUE(state.ok) << state.error;
      const std::string turtle(state.bytes.begin(), state.bytes.end());
      bank = Lv2StateBank(turtle);
      ASSERT_FALSE(bank.empty()) << "no bank in the saved state:\n" << turtle.substr(0, 2000);
    } else {
      const SavedChunk chunk = PluginChunkOfSession(xml);
      ASSERT_TRUE(chunk.ok) << chunk.error;
      bank = chunk.bytes;
    }
    programs = Programs(bank);
    ASSERT_EQ(programs.size(), static_cast<std::size_t>(kPrograms)) << "a bank chunk holds ten programs";
  }

  // The LV2 build on the track instead of the VST 2 build.
  virtual bool Lv2() const { return false; }

  void ExpectBank(const std::vector<VSTPluginProgram>& saved, const std::vector<VSTPluginProgram>& expected) {
    for (int p = 0; p < kPrograms; ++p) {
      EXPECT_EQ(std::memcmp(&saved[p], &expected[p], sizeof(VSTPluginProgram)), 0) << "program " << p;
    }
  }

  void ClicksAreSavedExactly() {
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    std::vector<VSTPluginProgram> baseline, saved;
    std::map<int, std::string> paramsBefore, paramsAfter;
    ASSERT_NO_FATAL_FAILURE(SavedBank(baseline, &paramsBefore));
    ASSERT_EQ(paramsBefore.size(), 6u) << "Qtractor saves our six parameters";
    ASSERT_EQ(RoutedCells(baseline[0]).size(), 128u) << "a new instance routes each controller to itself";
    ASSERT_FALSE(Modified()) << "modified before any click: " << MainTitle();

    // Connect input 3 to output 5, then send that route to channel 1.
    constexpr int kIn = 3, kOut = 5;
    x_->Click(editor_.x + CellX(kIn), editor_.y + CellY(kOut));
    x_->Click(editor_.x + ChannelX(1), editor_.y + kChannelY);
    EXPECT_TRUE(WaitUntil([&] { return x_->PixelOf(editor_.window, kFirstChannelFaceX, kChannelFaceY) == kChannelOn; }, 5s))
        << "the channel button never lit";
    const bool modified = WaitUntil([&] { return Modified(); }, 5s);
    const std::string titleAfterClicks = MainTitle();
    ASSERT_NO_FATAL_FAILURE(SavedBank(saved, &paramsAfter));

    // Exactly the clicks: the new route, its channel mask and the current node in program 0,
    // every other byte of the bank as it was.
    std::vector<VSTPluginProgram> expected = baseline;
    expected[0].routes[kIn][kOut / 32] |= 1u << (kOut % 32);
    expected[0].channelMasks[kIn][kOut] = 0x0001;
    expected[0].selectedCell = kIn * kControllerCount + kOut;
    EXPECT_EQ(ChangedCells(baseline[0], saved[0]), "3:5 on mask 1; ");
    EXPECT_EQ(saved[0].selectedCell, kIn * kControllerCount + kOut);
    ExpectBank(saved, expected);
    // Telling the host of the change sets no parameter to another value.
    EXPECT_EQ(paramsAfter, paramsBefore);

    EXPECT_TRUE(modified) << "Qtractor never marked the session modified after the clicks; its title: "
                          << titleAfterClicks;
  }

  // The drag that lost two thirds of its cells in Qtractor: one row, input 10 to 40, one
  // motion per cell and far faster than the host's idle calls, so they reach the editor in
  // batches. Every cell the pointer crossed is connected, and the session is marked modified.
  void FastDragKeepsEveryCell() {
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    std::vector<VSTPluginProgram> baseline, saved;
    ASSERT_NO_FATAL_FAILURE(SavedBank(baseline));
    ASSERT_FALSE(Modified()) << MainTitle();

    constexpr int kOut = 64, kFirst = 10, kLast = 40;
    std::vector<std::pair<int, int>> path;
    for (int in = kFirst; in <= kLast; ++in) path.emplace_back(editor_.x + CellX(in), editor_.y + CellY(kOut));
    x_->Drag(path, std::chrono::milliseconds(5));
    EXPECT_TRUE(WaitUntil([&] { return Modified(); }, 5s)) << "its title: " << MainTitle();
    ASSERT_NO_FATAL_FAILURE(SavedBank(saved));

    std::vector<VSTPluginProgram> expected = baseline;
    std::string cells;
    for (int in = kFirst; in <= kLast; ++in) {
      expected[0].routes[in][kOut / 32] |= 1u << (kOut % 32);
      cells += std::to_string(in) + ":" + std::to_string(kOut) + " on mask 0; ";
    }
    expected[0].selectedCell = kLast * kControllerCount + kOut;
    EXPECT_EQ(ChangedCells(baseline[0], saved[0]), cells);
    ExpectBank(saved, expected);
  }

  bool Modified() const { return MainTitle().find("[modified]") != std::string::npos; }

  std::string folder_, session_, jackName_;
  WindowSpot main_, editor_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<XWindows> x_;
  ChildProcess jackd_, qtractor_;
};

TEST_F(QtractorHost, ClicksInTheEditorMarkTheSessionModifiedAndAreSavedExactly) { ClicksAreSavedExactly(); }
TEST_F(QtractorHost, AFastDragKeepsEveryCellItCrossed) { FastDragKeepsEveryCell(); }

// The LV2 build's editor in Qtractor, which calls the UI's idle function without passing the
// ui:idleInterface feature: it opens from the plug-in list, and the same clicks and drag are
// in the state Qtractor saves.
class QtractorLv2Editor : public QtractorHost {
 protected:
  bool Lv2() const override { return true; }
};

TEST_F(QtractorLv2Editor, ClicksInTheEditorMarkTheSessionModifiedAndAreSavedExactly) { ClicksAreSavedExactly(); }
TEST_F(QtractorLv2Editor, AFastDragKeepsEveryCellItCrossed) { FastDragKeepsEveryCell(); }

// The LV2 build on the track, with a state in the session that no new instance has: program
// 0 routes controller 1 to 74 on channel 3, every program has a name of its own, and the
// current program is 4.
class QtractorLv2Host : public QtractorHost {
 protected:
  static constexpr std::int32_t kProgram = 4;

  QtractorLv2Host() : bank_(kPrograms * sizeof(VSTPluginProgram), 0) {
    for (int p = 0; p < kPrograms; ++p) {
      VSTPluginProgram program{};
      std::snprintf(program.name, sizeof program.name, "Kept by Qtractor %d", p);
      program.routes[1][74 / 32] = 1u << (74 % 32);
      program.channelMasks[1][74] = p == 0 ? 1u << 2 : static_cast<std::uint16_t>(1u << p);
      program.selectedCell = 1 * kControllerCount + 74;
      program.thru = static_cast<std::uint8_t>(p % 2);
      std::memcpy(bank_.data() + p * sizeof program, &program, sizeof program);
    }
  }

  // The Turtle as Qtractor writes it when it saves our state.
  SessionPlugin SessionPluginFor(const std::string&) const override {
    const std::string turtle = std::string("<urn:qtractor:state>\n\ta pset:Preset ;\n\tlv2:appliesTo <") + kLv2Uri +
                               "> ;\n\tstate:state [\n\t\t<" + kLv2Uri + "#bank> \"\"\"" + EncodeBase64(bank_) +
                               "\"\"\"^^xsd:base64Binary ;\n\t\t<" + kLv2Uri + "#program> \"" +
                               std::to_string(kProgram) + "\"^^xsd:int\n\t] .\n";
    return {kLv2Uri, kEditorX, kEditorY, "LV2", Lv2StateConfig(turtle)};
  }

  std::vector<std::uint8_t> bank_;
};

// Qtractor restores the state from the session it opens (the raw bank earlier builds saved)
// and saves it again on SIGUSR1: the bank and the program read back from the saved session
// are what it loaded.
TEST_F(QtractorLv2Host, RestoresOurStateFromTheSessionAndSavesItUnchanged) {
  main_ = x_->WaitForTitle("edit.qts", 60s);
  ASSERT_NE(main_.window, 0u) << "Qtractor did not open the session\n" << Tail(folder_ + "/qtractor.log");
  ASSERT_TRUE(WaitUntil([&] { return IsGreen(x_->PixelOf(main_.window, kPluginLightX, kPluginItemY)); }, 30s))
      << "the track's plug-in list never showed our LV2 plug-in active";
  const std::string xml = Save();
  ASSERT_FALSE(xml.empty()) << "Qtractor did not save on SIGUSR1";
  const SavedChunk state = Lv2StateOfSession(xml);
  ASSERT_TRUE(state.ok) << state.error;
  const std::string turtle(state.bytes.begin(), state.bytes.end());

  // The session held the bank as earlier builds stored it; Qtractor saves it packed.
  EXPECT_NE(turtle.find(Lv2PackedBankKey()), std::string::npos) << turtle.substr(0, 2000);
  const std::vector<std::uint8_t> saved = Lv2StateBank(turtle);
  ASSERT_EQ(saved.size(), bank_.size());
  ExpectBank(Programs(saved), Programs(bank_));

  const std::string programKey = std::string("<") + kLv2Uri + "#program> \"" + std::to_string(kProgram) + "\"^^xsd:int";
  EXPECT_NE(turtle.find(programKey), std::string::npos) << "the current program is not " << kProgram;
}

}  // namespace
}  // namespace velgate::testing
