// Starting and ending: bad input refused with a clear message and nothing saved lost, the
// headless modes, and a server that is missing or goes away.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include "tests/jack/JackFixture.h"
#include "tests/jack/StateFileReading.h"
#include "tests/support/XvfbServer.h"

namespace velgate::testing {
namespace {

class JackStartup : public JackTest {
 protected:
  // The fixture's server is the default one again for the tests that follow, also after a
  // test of a server of its own failed.
  void TearDown() override { Server().MakeDefault(); }
};

// Audio ports of a client of the test's, for connections that must be refused: not every
// server has audio ports of its own (PipeWire with no sound card has none).
class AudioPorts {
 public:
  AudioPorts() {
    jack_status_t status{};
    client_ = jack_client_open("velgate-test-audio", JackNoStartServer, &status);
    if (client_ == nullptr) return;
    jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_activate(client_);
  }
  ~AudioPorts() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  AudioPorts(const AudioPorts&) = delete;
  AudioPorts& operator=(const AudioPorts&) = delete;
  bool Ok() const { return client_ != nullptr; }

 private:
  jack_client_t* client_ = nullptr;
};

// Waits until the router's output holds the text count times.
bool WaitForCount(RouterRun& router, const std::string& text, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Occurrences(router.Out() + router.Err(), text) < count) {
    if (std::chrono::steady_clock::now() > until || !router.Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Files of the folder other than the state file: what a refused start must not leave.
std::vector<std::string> OtherFiles(const std::string& folder, const std::string& state) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path() != state) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(JackStartup, BadInputEndsWithAMessageAndLeavesTheStateFileAlone) {
  const std::string state = scratch_ + "/state.fxb";
  RunHostPreset({"--program", DemoPreset(), "--save-bank", state});
  const std::vector<unsigned char> saved = ReadBytes(state);
  ASSERT_FALSE(saved.empty());
  const std::string broken = scratch_ + "/broken.fxp";
  WriteBytes(broken, std::vector<unsigned char>(300, 0x5A));
  const std::string foreign = scratch_ + "/foreign.fxp";
  {
    std::vector<unsigned char> bytes = ReadBytes(DemoPreset());
    bytes[16] ^= 0x01;  // the plug-in id of the header
    WriteBytes(foreign, bytes);
  }

  const AudioPorts audio;
  ASSERT_TRUE(audio.Ok());

  const std::string folder = scratch_ + "/folder.fxb";
  std::filesystem::create_directories(folder);
  const std::string fifo = scratch_ + "/fifo.fxb";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::vector<std::string> options;
    std::string message;
    std::string statePath;  // empty: the saved state file
  };
  const std::vector<Case> cases = {
      {{"--connect-out", "velgate-test-audio:in"}, "\"velgate-test-audio:in\" is not a MIDI input port", ""},
      {{"--connect-in", "velgate-test-audio:out"}, "\"velgate-test-audio:out\" is not a MIDI output port", ""},
      {{"--connect-in", "velgate-test-audio:in"}, "\"velgate-test-audio:in\" is not a MIDI output port", ""},
      {{"--preset", scratch_ + "/missing.fxp"}, "cannot load the preset", ""},
      {{"--preset", broken}, "cannot load the preset", ""},
      {{"--preset", foreign}, "belongs to another plug-in", ""},
      {{"--name", std::string(64, 'n')}, "64 bytes long, longer than JACK takes (63 bytes)", ""},
      {{}, "is a folder, not a file", folder},
      {{}, "is a FIFO, not a file", fifo},
      {{}, "is a device, not a file", "/dev/null"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = {"--no-gui", "--state", c.statePath.empty() ? state : c.statePath};
    options.insert(options.end(), c.options.begin(), c.options.end());
    RouterRun router(options);
    EXPECT_EQ(router.Wait(), 2) << c.message;
    EXPECT_NE(router.Err().find("velgate-router-jack: "), std::string::npos);
    EXPECT_NE(router.Err().find(c.message), std::string::npos) << router.Err();
    EXPECT_EQ(ReadBytes(state), saved) << c.message;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(OtherFiles(scratch_, state), (std::vector<std::string>{"broken.fxp", "fifo.fxb", "folder.fxb", "foreign.fxp"}));
}

// Ports named at start that are not there yet are connected when they appear, and again
// when they come back; the router says once that it waits for them.
TEST_F(JackStartup, MissingPortsAreConnectedWhenTheyAppear) {
  RouterRun router(WiredOptions(scratch_ + "/state.fxb"));
  ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
  EXPECT_NE(router.Err().find("waiting for the JACK ports \"velgate-test-send:out\", \"velgate-test-recv:in\""),
            std::string::npos)
      << router.Err();
  MidiSender sender;
  for (int round = 1; round <= 2; ++round) {
    // The second round: the synth's port went away and is back.
    MidiReceiver receiver;
    ASSERT_TRUE(WaitForCount(router, "Connected Velgate-Router:midi_out -> velgate-test-recv:in", round)) << router.Out();
    ASSERT_TRUE(WaitForCount(router, "Connected velgate-test-send:out -> Velgate-Router:midi_in", 1)) << router.Out();
    EXPECT_EQ(SendUntilReceived(sender, receiver, {{0, {0xB0, 7, std::uint8_t(round)}}}, 1),
              (std::vector<TimedMidi>{{0, {0xB0, 7, std::uint8_t(round)}}}))
        << "round " << round;
  }
  EXPECT_EQ(Occurrences(router.Err(), "waiting for"), 1u) << router.Err();
  router.Signal(SIGTERM);
  EXPECT_EQ(router.Wait(), 0);
}

TEST_F(JackStartup, SecondInstanceOfANameIsRefused) {
  RouterRun first({"--no-gui", "--name", "Twin", "--state", scratch_ + "/first.fxb"});
  ASSERT_TRUE(first.WaitUntilRunning()) << first.Err();
  const std::string state = scratch_ + "/second.fxb";
  RunHostPreset({"--program", DemoPreset(), "--save-bank", state});
  const std::vector<unsigned char> saved = ReadBytes(state);

  RouterRun second({"--no-gui", "--name", "Twin", "--state", state});
  EXPECT_EQ(second.Wait(), 2);
  EXPECT_NE(second.Err().find("a JACK client named \"Twin\" is already running"), std::string::npos) << second.Err();
  EXPECT_EQ(ReadBytes(state), saved);
  EXPECT_TRUE(first.Running()) << "the first instance goes on";
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
}

TEST_F(JackStartup, MissingServerIsReported) {
  RouterRun router({"--no-gui", "--state", scratch_ + "/state.fxb", "--server", "velgate-test-nobody"});
  EXPECT_EQ(router.Wait(), 3);
  EXPECT_NE(router.Err().find("no JACK server is running under the name \"velgate-test-nobody\""), std::string::npos)
      << router.Err();
  EXPECT_FALSE(std::filesystem::exists(scratch_ + "/state.fxb"));
}

// A server that goes away: the state is saved (here the program a Program Change picked just
// before), and the router waits for the server and joins it again with its ports and the
// connections it was asked for; --exit-on-server-loss ends it instead.
TEST_F(JackStartup, ServerGoingAwayIsWaitedForOrEndsTheRouter) {
  for (const bool exitOnLoss : {true, false}) {
    JackServer own(kPeriod, 48000);
    ASSERT_TRUE(own.Running());
    const std::string state = scratch_ + "/state-" + std::to_string(exitOnLoss) + ".fxb";
    std::vector<std::string> options = {"--server", own.Name()};
    for (const std::string& option : WiredOptions(state)) options.push_back(option);
    if (exitOnLoss) options.push_back("--exit-on-server-loss");
    RouterRun router(options);
    {
      MidiSender sender;
      MidiReceiver receiver;
      ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
      ASSERT_TRUE(WaitForCount(router, "Connected", 2)) << router.Out() << router.Err();
      ASSERT_FALSE(SendUntilReceived(sender, receiver, {{0, {0xB0, 7, 1}}}, 1).empty());
      sender.Send({{0, {0xC0, 4}}});
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      own.Kill();
    }
    ASSERT_TRUE(router.WaitFor("the JACK server went away")) << router.Err();
    EXPECT_EQ(ReadSavedBank(state).currentProgram, 4) << "the state saved at the loss";
    if (exitOnLoss) {
      EXPECT_EQ(router.Wait(), 3);
      EXPECT_NE(router.Err().find("the router ends"), std::string::npos) << router.Err();
      continue;
    }
    EXPECT_NE(router.Err().find("waits for the server"), std::string::npos) << router.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a try or two on no server
    EXPECT_TRUE(router.Running());
    own.Restart();
    ASSERT_TRUE(own.Running());
    ASSERT_TRUE(router.WaitFor("The JACK server is back")) << router.Err();
    MidiSender sender;
    MidiReceiver receiver;
    ASSERT_TRUE(WaitForCount(router, "Connected", 4)) << router.Out() << router.Err();
    // PipeWire's JACK may carry a link a few periods after jack_connect returned, so a first
    // try can be lost; every try ends its note, since the engine drops a Note On of a note it
    // holds already.
    const std::vector<TimedMidi> note = {{0, {0x90, 60, 100}}, {1, {0x80, 60, 0}}};
    EXPECT_EQ(SendUntilReceived(sender, receiver, note, 2), note) << router.Out() << router.Err();
    router.Signal(SIGTERM);
    EXPECT_EQ(router.Wait(), 0);
    EXPECT_EQ(Occurrences(router.Err(), "cannot join"), 0u) << router.Err();
  }
}

// Both headless modes say so once, try no X connection and route as usual.
TEST_F(JackStartup, HeadlessModesSaySoOnceAndRun) {
  XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Running());
  struct Case {
    std::vector<std::string> options;
    std::vector<EnvSetting> env;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--no-gui"}, {{"DISPLAY", xvfb.Name()}}, "Running without the editor (--no-gui)."},
      {{}, {{"DISPLAY", "", true}}, "Running without the editor: no X display."},
      {{}, {{"DISPLAY", ":none"}}, "Running without the editor: no X display."},
  };
  for (const Case& c : cases) {
    MidiSender sender;
    MidiReceiver receiver;
    std::vector<std::string> options = {"--state", scratch_ + "/state.fxb", "--connect-in", sender.PortName(),
                                        "--connect-out", receiver.PortName()};
    options.insert(options.end(), c.options.begin(), c.options.end());
    RouterRun router(options, c.env);
    ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
    sender.Send({{0, {0xB0, 7, 1}}});
    EXPECT_EQ(receiver.WaitFor(1).size(), 1u) << c.message;
    router.Signal(SIGTERM);
    EXPECT_EQ(router.Wait(), 0);
    EXPECT_EQ(Occurrences(router.Out() + router.Err(), "Running without the editor"), 1u) << router.Out();
    EXPECT_NE(router.Out().find(c.message), std::string::npos) << router.Out();
    EXPECT_EQ(router.Err().find("XOpenDisplay"), std::string::npos) << router.Err();
  }
}

}  // namespace
}  // namespace velgate::testing
