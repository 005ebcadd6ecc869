// Routing MIDI files through the plug-in with the host: timing, the file the host writes, and
// the demo preset's routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "host/MidiFile.h"
#include "tests/host/HostFixture.h"

namespace velgate::testing {
namespace {

using Message = std::tuple<std::uint32_t, int, int, int>;  // tick, status, data 1, data 2

std::vector<Message> channelMessages(const MidiFile& file) {
  std::vector<Message> out;
  for (const MidiTrack& track : file.tracks) {
    for (const MidiEvent& e : track.events) {
      if (!e.isChannel()) continue;
      out.emplace_back(e.tick, e.status, e.data.empty() ? -1 : e.data[0], e.data.size() < 2 ? -1 : e.data[1]);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Message& a, const Message& b) { return std::get<0>(a) < std::get<0>(b); });
  return out;
}

MidiFile readOrFail(const std::string& path) {
  const MidiReadResult read = MidiFile::read(path);
  EXPECT_TRUE(read.ok) << read.error;
  return read.file;
}

// What the demo program does to the demo file: CC 1 leaves as CC 11 on channel 2, CC 74 as
// CC 71 and CC 74, notes and the program change pass, and a note-off passes only for a note
// that was passed on.
std::vector<Message> demoExpectation(const std::vector<Message>& input) {
  std::vector<Message> out;
  std::vector<std::pair<int, int>> held;
  for (const auto& [tick, status, d1, d2] : input) {
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    const bool noteOff = kind == 0x80 || (kind == 0x90 && d2 == 0);
    if (kind == 0xB0 && d1 == 1) {
      out.emplace_back(tick, 0xB1, 11, d2);
    } else if (kind == 0xB0 && d1 == 74) {
      out.emplace_back(tick, status, 71, d2);
      out.emplace_back(tick, status, 74, d2);
    } else if (noteOff) {
      const auto it = std::find(held.begin(), held.end(), std::make_pair(channel, d1));
      if (it == held.end()) continue;
      held.erase(it);
      out.emplace_back(tick, 0x80 | channel, d1, 0);
    } else {
      if (kind == 0x90) held.emplace_back(channel, d1);
      out.emplace_back(tick, status, d1, d2);
    }
  }
  return out;
}

// The output keeps the input's format and division; its first track keeps the tempo map and
// holds no channel messages in format 1, while format 0 puts everything into its one track.
TEST(HostRoute, WritesTheTempoMapAndTheFileFormatBack) {
  const std::string folder = scratchFolder("route-format");
  const MidiFile input = readOrFail(demoFile("input.mid"));
  MidiFile single = input;
  single.format = 0;
  single.tracks = {MidiTrack{}};
  for (const MidiTrack& track : input.tracks) {
    single.tracks[0].events.insert(single.tracks[0].events.end(), track.events.begin(), track.events.end());
    single.tracks[0].endTick = std::max(single.tracks[0].endTick, track.endTick);
  }
  std::string error;
  ASSERT_TRUE(single.write(folder + "/format0.mid", error)) << error;
  for (const std::string& in : {demoFile("input.mid"), folder + "/format0.mid"}) {
    SCOPED_TRACE(in);
    const MidiFile source = readOrFail(in);
    const std::string out = folder + "/out.mid";
    const HostRun run = runHost({"route", echoPlugin(), "--in", in, "--out", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Routed 18 events in ")) << run.out;
    const MidiFile output = readOrFail(out);
    EXPECT_EQ(output.format, source.format);
    EXPECT_EQ(output.division, source.division);
    ASSERT_EQ(output.tracks.size(), source.format == 1 ? 2u : 1u);
    std::vector<std::uint32_t> tempoTicks;
    for (const MidiEvent& e : output.tracks[0].events) {
      if (e.isMeta() && e.metaType == MidiFile::kMetaTempo) tempoTicks.push_back(e.tick);
      if (source.format == 1) {
        EXPECT_FALSE(e.isChannel());
      }
    }
    EXPECT_EQ(tempoTicks, (std::vector<std::uint32_t>{0, 1920}));
    EXPECT_EQ(channelMessages(output), channelMessages(source));
    const auto end = [](const MidiFile& f) {
      std::uint32_t tick = 0;
      for (const MidiTrack& t : f.tracks) tick = std::max(tick, t.endTick);
      return tick;
    };
    EXPECT_EQ(end(output), end(source));
  }
}

TEST(HostRoute, RefusesBrokenMidiFiles) {
  const std::string folder = scratchFolder("route-broken");
  const std::string broken = folder + "/broken.mid";
  std::ofstream(broken, std::ios::binary).write("MThd\0\0\0\6", 8);  // a header that ends after its length
  for (const std::string& in : {broken, folder + "/missing.mid"}) {
    SCOPED_TRACE(in);
    const HostRun run = runHostOnDisplay({"route", VELGATE_PLUGIN_PATH, "--in", in, "--out", folder + "/out.mid"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(contains(run.err, in)) << run.err;
  }
}

// A plug-in that sends back what it gets shows the host's own timing: every event leaves at
// the tick it came in, whatever the block size, the sample rate and the tempo changes. A
// plug-in without the can-replace flag is run through its (accumulating) process.
TEST(HostRoute, KeepsEveryEventsTimeThroughAnEchoingPlugin) {
  const std::string folder = scratchFolder("route-echo");
  const std::vector<Message> input = channelMessages(readOrFail(demoFile("input.mid")));
  struct Case {
    std::vector<std::string> settings;
    std::vector<EnvChange> env;
  };
  const std::vector<Case> cases = {
      {{"--block", "256"}, {}}, {{"--block", "1"}, {}}, {{"--block", "4096"}, {}},
      {{"--block", "100", "--rate", "48000"}, {}}, {{"--rate", "22050"}, {}},
      {{"--block", "64", "--rate", "96000"}, {}}, {{"--block", "256"}, {{"VELGATE_ECHO_ACCUMULATING", "1"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings[0] + " " + c.settings[1] + (c.env.empty() ? "" : " without the can-replace flag"));
    const std::string out = folder + "/echo.mid";
    std::vector<std::string> args = {"route", echoPlugin(), "--in", demoFile("input.mid"), "--out", out};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    const HostRun run = runHost(args, c.env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(channelMessages(readOrFail(out)), input);
  }
}

TEST(HostRoute, TableShowsEachBlocksEventsSideBySide) {
  const std::string folder = scratchFolder("route-table");
  const HostRun run = runHost({"route", echoPlugin(), "--in", demoFile("input.mid"), "--out", folder + "/t.mid", "--table"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The program change and first note at tick 0 in block 0; CC 1 = 64 at tick 720, 51 samples
  // into block 129 (0.75 s at 44100 Hz is sample 33075).
  EXPECT_TRUE(contains(run.out, "     0         0 |      0     0  Program ch1 5              |      0     0  Program ch1 5\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "   129     33024 |    720    51  CC ch1 #1=64               |    720    51  CC ch1 #1=64\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "Note on ch1 E4 v100")) << run.out;
  EXPECT_TRUE(contains(run.out, "the plug-in sent 18 events back")) << run.out;
}

TEST(HostRouteDemo, RoutesTheDemoFileThroughTheDemoPreset) {
  const std::string folder = scratchFolder("route-demo");
  const HostRun run = runHostOnDisplay({"route", VELGATE_PLUGIN_PATH, "--in", demoFile("input.mid"), "--out",
                                        folder + "/out.mid", "--program", demoFile("router-demo.fxp"), "--table"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<Message> input = channelMessages(readOrFail(demoFile("input.mid")));
  EXPECT_EQ(channelMessages(readOrFail(folder + "/out.mid")), demoExpectation(input));
  // The table shows an input event and what it became on one line.
  EXPECT_TRUE(std::regex_search(run.out, std::regex("CC ch1 #1=64 +\\| +[0-9]+ +[0-9]+  CC ch2 #11=64\n"))) << run.out;
}

// Without an X display the plug-in says so once when it is loaded and routes exactly as with
// one. (An unset DISPLAY means the first local display, where another test's Xvfb may run.)
TEST(HostRouteDemo, RoutesTheSameWithoutAnXDisplay) {
  const std::string out = scratchFolder("route-no-display") + "/out.mid";
  const HostRun run = runHost({"route", VELGATE_PLUGIN_PATH, "--in", demoFile("input.mid"), "--out", out, "--program",
                               demoFile("router-demo.fxp")},
                              {{"DISPLAY", displayWithoutServer()}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "Error: XOpenDisplay failed.\n")) << run.err;
  EXPECT_EQ(run.err.find("XOpenDisplay failed"), run.err.rfind("XOpenDisplay failed")) << "said once: " << run.err;
  EXPECT_EQ(channelMessages(readOrFail(out)), demoExpectation(channelMessages(readOrFail(demoFile("input.mid")))));
  const HostRun shown = runHostOnDisplay({"route", VELGATE_PLUGIN_PATH, "--in", demoFile("input.mid"), "--out",
                                          scratchFolder("route-display") + "/out.mid"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_FALSE(contains(shown.err, "XOpenDisplay")) << shown.err;
}

}  // namespace
}  // namespace velgate::testing
