// The bank kept in the state file: saved shortly after a change and at SIGTERM, loaded at the
// next start, and a damaged or newer file set aside with a message.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fxfile/PresetFile.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/jack/JackFixture.h"
#include "tests/jack/StateFileReading.h"

namespace velgate::testing {
namespace {

// Sends the events and returns once the router has routed them. The router's part of a
// period may still run when Send returns (PipeWire runs it after the sender's, on another
// thread); the sender's next period begins only after it.
void SendRouted(MidiSender& sender, const std::vector<TimedMidi>& events) {
  sender.Send(events);
  sender.Send({});
}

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
    SendRouted(sender, {{0, {0xC0, 1}}});  // to program 2, which the state keeps as the current one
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

namespace velgate::testing {
namespace {

std::vector<std::string> FilesWith(const std::string& folder, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path());
  }
  return found;
}

// Starts a router on the state, sends the events once it runs, and ends it by SIGTERM.
void RunAndSend(const std::vector<std::string>& options, const std::vector<TimedMidi>& events, std::string* err = nullptr) {
  MidiSender sender;
  MidiReceiver receiver;
  RouterRun router(options);
  ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
  if (!events.empty()) SendRouted(sender, events);
  router.Signal(SIGTERM);
  ASSERT_EQ(router.Wait(), 0) << router.Err();
  if (err != nullptr) *err = router.Out() + router.Err();
}

// A fresh router passes notes and follows Program Change in every program.
TEST_F(JackState, FreshRouterFollowsProgramChangeInEveryProgram) {
  const std::string state = scratch_ + "/state.fxb";
  RunAndSend(WiredOptions(state), {{0, {0xC0, 4}}});
  const SavedBank saved = ReadSavedBank(state);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.currentProgram, 4);
  for (const VSTPluginProgram& program : saved.programs) {
    EXPECT_EQ(program.thru, 1);
    EXPECT_EQ(program.presetChange, 1);
  }
}

// --preset seeds a state that is not there yet, leaves the stage edits of a state it seeded
// alone at the next start with the same preset, and replaces them, kept aside, once the
// preset changed.
TEST_F(JackState, PresetSeedsOnlyANewStateOrFromAChangedPreset) {
  const std::string preset = scratch_ + "/live.fxb";
  RunHostPreset({"--program", DemoPreset(), "--param", "3=1", "--save-bank", preset});
  const std::string state = scratch_ + "/state.fxb";
  std::vector<std::string> options = WiredOptions(state);
  options.insert(options.end(), {"--preset", preset});

  RunAndSend(options, {{0, {0xC0, 2}}});  // the stage edit: program 3
  ASSERT_EQ(ReadSavedBank(state).currentProgram, 2);
  const std::vector<unsigned char> edited = ReadBytes(state);

  std::string said;
  RunAndSend(options, {}, &said);
  EXPECT_NE(said.find("was seeded from this preset before"), std::string::npos) << said;
  EXPECT_EQ(ReadSavedBank(state).currentProgram, 2) << "the edit stays";
  EXPECT_TRUE(FilesWith(scratch_, ".replaced-").empty());

  RunHostPreset({"--program", DemoPreset(), "--param", "3=1", "--route", "5:6", "--save-bank", preset});
  RunAndSend(options, {}, &said);
  const std::vector<std::string> kept = FilesWith(scratch_, ".replaced-");
  ASSERT_EQ(kept.size(), 1u) << said;
  EXPECT_NE(said.find("replaces the state; the state it replaces is kept as " + kept[0]), std::string::npos) << said;
  EXPECT_EQ(ReadBytes(kept[0]), edited);
  const SavedBank seeded = ReadSavedBank(state);
  EXPECT_EQ(seeded.currentProgram, 0);
  EXPECT_TRUE(Routed(seeded.programs[0], 5, 6));
}

// A symlinked state file is followed: the target is read and written, the link stays.
TEST_F(JackState, SymlinkedStateFileWritesItsTarget) {
  const std::string targets = scratch_ + "/targets";
  std::filesystem::create_directories(targets);
  for (const bool targetThere : {true, false}) {
    const std::string target = targets + "/bank-" + std::to_string(targetThere) + ".fxb";
    if (targetThere) RunHostPreset({"--program", DemoPreset(), "--param", "3=1", "--save-bank", target});
    const std::string link = scratch_ + "/link-" + std::to_string(targetThere) + ".fxb";
    std::filesystem::create_symlink("targets/" + std::filesystem::path(target).filename().string(), link);
    RunAndSend(WiredOptions(link), {{0, {0xC0, 5}}});
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    const SavedBank saved = ReadSavedBank(target);
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(saved.currentProgram, 5);
    EXPECT_EQ(Routed(saved.programs[0], 1, 11), targetThere) << "the target's bank was the one read";
    EXPECT_TRUE(FilesWith(targets, ".fxb.").empty()) << "no temporary file left beside the target";
  }
}

// A state file far larger than a bank is set aside unread; a temporary file that a save cut
// short left is removed at the next start.
TEST_F(JackState, OversizedStateAndLeftTemporaryFilesAreDealtWithAtStart) {
  const std::string state = scratch_ + "/state.fxb";
  {
    std::ofstream big(state, std::ios::binary);
    big.seekp(300 * 1024 * 1024);
    big.put('x');  // sparse: 300 MB that take no room
  }
  const std::string left = scratch_ + "/.state.fxb.Ab3xYz";
  WriteBytes(left, std::vector<unsigned char>(1000, 1));
  const std::string other = scratch_ + "/.other.fxb.Ab3xYz";  // not ours
  WriteBytes(other, std::vector<unsigned char>(10, 1));
  std::string said;
  RunAndSend(WiredOptions(state), {}, &said);
  EXPECT_NE(said.find("far more than a bank"), std::string::npos) << said;
  const std::vector<std::string> asides = FilesWith(scratch_, ".damaged-");
  ASSERT_EQ(asides.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(asides[0]), 300u * 1024 * 1024 + 1);
  EXPECT_TRUE(ReadSavedBank(state).ok);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_NE(said.find("removed " + left), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::exists(other));
}

// A state that cannot be written is said once while the router routes on and tries again,
// said again when a save succeeds, and at exit when it still fails there (exit 4).
TEST_F(JackState, FailedSaveIsReportedOnceAndTriedAgain) {
  const std::string blocker = scratch_ + "/blocked";  // a file where the state's folder must be
  const std::string state = blocker + "/state.fxb";
  for (const bool unblock : {true, false}) {
    WriteBytes(blocker, {1});
    MidiSender sender;
    MidiReceiver receiver;
    RouterRun router(WiredOptions(state));
    ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
    ASSERT_TRUE(router.WaitFor("could not be saved")) << router.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // two more tries
    EXPECT_EQ(Occurrences(router.Err(), "could not be saved"), 1u) << router.Err();
    sender.Send({{0, {0xB0, 7, 9}}});
    EXPECT_EQ(receiver.WaitFor(1).size(), 1u) << "routing goes on";
    if (unblock) {
      std::filesystem::remove(blocker);
      EXPECT_TRUE(router.WaitFor("the state is saved again in " + state, std::chrono::seconds(15))) << router.Err();
      EXPECT_TRUE(ReadSavedBank(state).ok);
    }
    router.Signal(SIGTERM);
    EXPECT_EQ(router.Wait(), unblock ? 0 : 4);
    EXPECT_EQ(Occurrences(router.Err(), "could not be saved"), unblock ? 1u : 2u) << router.Err();
    if (!unblock) {
      EXPECT_NE(router.Err().find("could not be saved at exit"), std::string::npos) << router.Err();
    }
    std::filesystem::remove_all(blocker);
  }
}

}  // namespace
}  // namespace velgate::testing
