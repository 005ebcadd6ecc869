// The bank kept in the state file: saved shortly after a change and at SIGTERM, loaded at the
// next start, and a damaged or newer file set aside with a message.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "fxfile/PresetFile.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/jack/JackFixture.h"
#include "tests/jack/StateFileReading.h"

namespace velgate::testing {
namespace {

class JackState : public JackTest {
 protected:
  // Plays the events in one period and returns what came out.
  static std::vector<TimedMidi> Play(MidiSender& sender, MidiReceiver& receiver, const std::vector<TimedMidi>& events,
                                     std::size_t expected) {
    receiver.Clear();
    sender.Send(events);
    std::vector<TimedMidi> out;
    for (const ReceivedMidi& r : receiver.WaitFor(expected)) out.push_back(r.midi);
    return out;
  }
};

TEST_F(JackState, ProgramAndRoutingComeBackAtTheNextStart) {
  const std::string bank = scratch_ + "/switching.fxb";
  RunHostPreset({"--program", DemoPreset(), "--param", "3=1", "--save-bank", bank});
  const std::string state = scratch_ + "/state.fxb";
  {
    MidiSender sender;
    MidiReceiver receiver;
    std::vector<std::string> options = WiredOptions(state);
    options.insert(options.end(), {"--preset", bank});
    RouterRun router(options);
    ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
    sender.Send({{0, {0xC0, 1}}});  // to program 2, which the state keeps as the current one
    router.Signal(SIGTERM);
    ASSERT_EQ(router.Wait(), 0) << router.Err();
  }
  const SavedBank saved = ReadSavedBank(state);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.currentProgram, 1);
  EXPECT_TRUE(Routed(saved.programs[0], 1, 11));
  EXPECT_FALSE(Routed(saved.programs[0], 1, 1));

  MidiSender sender;
  MidiReceiver receiver;
  RouterRun router(WiredOptions(state));
  ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
  EXPECT_EQ(Play(sender, receiver, {{0, {0xB0, 1, 5}}}, 1), (std::vector<TimedMidi>{{0, {0xB0, 1, 5}}}));
  EXPECT_EQ(Play(sender, receiver, {{0, {0xC0, 0}}, {1, {0xB0, 1, 5}}}, 1),
            (std::vector<TimedMidi>{{1, {0xB1, 11, 5}}}));
  router.Signal(SIGTERM);
  EXPECT_EQ(router.Wait(), 0);
}

TEST_F(JackState, ChangeIsSavedShortlyWhileTheRouterRuns) {
  const std::string state = scratch_ + "/state.fxb";
  RouterRun router({"--no-gui", "--state", state, "--preset", DemoPreset()});
  ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
  SavedBank saved;
  for (int i = 0; i < 100 && !saved.ok; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    saved = ReadSavedBank(state);
  }
  ASSERT_TRUE(saved.ok) << "no state file 5 s after the preset was loaded";
  EXPECT_TRUE(Routed(saved.programs[0], 74, 71));
  EXPECT_TRUE(router.Running());
  router.Signal(SIGTERM);
  EXPECT_EQ(router.Wait(), 0);
}

TEST_F(JackState, DamagedOrNewerStateFileIsSetAsideWithAMessage) {
  const std::string demoBank = scratch_ + "/demo.fxb";
  RunHostPreset({"--program", DemoPreset(), "--save-bank", demoBank});
  std::vector<unsigned char> newer;
  {
    PresetReadResult read = readPresetFile(demoBank);
    ASSERT_TRUE(read.ok);
    read.preset.fxVersion += 1;
    read.preset.chunk.resize(read.preset.chunk.size() + 64, 0);
    newer = serializePreset(read.preset);
  }
  std::vector<unsigned char> cutShort = ReadBytes(demoBank);
  cutShort.resize(cutShort.size() / 2);

  struct Case {
    std::string what;
    std::vector<unsigned char> bytes;
    std::string message;
    std::string aside;
    bool demoRouting;  // what the router starts with: the file's routing or the default
  };
  const std::vector<Case> cases = {
      {"garbage", std::vector<unsigned char>(4000, 0x33), "is damaged", ".damaged-", false},
      {"cut short", cutShort, "is damaged", ".damaged-", false},
      {"newer", newer, "is not of this version", ".newer-", true},
  };
  for (const Case& c : cases) {
    const std::string folder = scratch_ + "/" + c.what;
    std::filesystem::create_directories(folder);
    const std::string state = folder + "/state.fxb";
    WriteBytes(state, c.bytes);
    MidiSender sender;
    MidiReceiver receiver;
    RouterRun router(WiredOptions(state));
    ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
    EXPECT_NE(router.Err().find(c.message), std::string::npos) << c.what << ": " << router.Err();
    const std::vector<TimedMidi> expected = {{0, {c.demoRouting ? std::uint8_t{0xB1} : std::uint8_t{0xB0},
                                                  std::uint8_t(c.demoRouting ? 11 : 1), 5}}};
    EXPECT_EQ(Play(sender, receiver, {{0, {0xB0, 1, 5}}}, 1), expected) << c.what;
    router.Signal(SIGTERM);
    EXPECT_EQ(router.Wait(), 0);
    // The original kept byte for byte beside a new state file of this version.
    std::vector<std::string> asides;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().find(c.aside) != std::string::npos) asides.push_back(entry.path());
    }
    ASSERT_EQ(asides.size(), 1u) << c.what;
    EXPECT_NE(router.Err().find(asides[0]), std::string::npos) << "the message names the kept file";
    EXPECT_EQ(ReadBytes(asides[0]), c.bytes) << c.what;
    EXPECT_TRUE(ReadSavedBank(state).ok) << c.what;
  }
}

}  // namespace
}  // namespace velgate::testing

namespace velgate::testing {
namespace {

// Without --state the bank goes to the user's configuration folder under XDG rules, in a file
// named after the client and the server (the tests' own, not the default one), whatever the
// names hold.
TEST_F(JackState, DefaultStateFileFollowsXdgRulesAndStaysInItsFolder) {
  struct Case {
    std::string name;
    std::vector<EnvSetting> env;
    bool serverNamed;  // by --server, else by JACK_DEFAULT_SERVER
    std::string file;  // under the scratch folder
  };
  const std::string home = scratch_ + "/home";
  const std::string server = Server().Name();
  const std::vector<Case> cases = {
      {"Velgate-Router", {{"XDG_CONFIG_HOME", scratch_ + "/config"}, {"HOME", home}}, false,
       "/config/velgate-router/Velgate-Router@" + server + ".fxb"},
      {"Stage Router", {{"XDG_CONFIG_HOME", "", true}, {"HOME", home}}, true,
       "/home/.config/velgate-router/Stage Router@" + server + ".fxb"},
      {"../up/and away", {{"XDG_CONFIG_HOME", "relative/config"}, {"HOME", home}}, false,
       "/home/.config/velgate-router/_.._up_and away@" + server + ".fxb"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = {"--no-gui", "--name", c.name};
    if (c.serverNamed) options.insert(options.end(), {"--server", server});
    RouterRun router(options, c.env);
    ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
    EXPECT_NE(router.Out().find("state in " + scratch_ + c.file), std::string::npos) << router.Out();
    router.Signal(SIGTERM);
    EXPECT_EQ(router.Wait(), 0);
    EXPECT_TRUE(ReadSavedBank(scratch_ + c.file).ok) << c.file;
  }
}

}  // namespace
}  // namespace velgate::testing
