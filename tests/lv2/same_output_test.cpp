// The same MIDI file through the VST 2 and the LV2 build, with the same preset, gives the
// same events at the same times: velgate-host routes it through each build's real binary
// interface and prints every block's events in and out.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/MidiFile.h"
#include "tests/lv2/Lv2Support.h"

namespace velgate::testing {
namespace {

// Notes, controllers on every channel, Program Changes (some naming no program), bends and
// pressure, at random times, several in the same tick.
std::string RandomStream(const std::string& folder, unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  MidiFile file;
  file.format = 0;
  MidiTrack track;
  std::uint32_t tick = 0;
  for (int i = 0; i < 3000; ++i) {
    tick += static_cast<std::uint32_t>(pick(4) == 0 ? 0 : pick(20));
    const auto channel = static_cast<std::uint8_t>(pick(16));
    const int kind = pick(100);
    MidiEvent event;
    event.tick = tick;
    if (kind < 50) {
      event.status = 0xB0 | channel;
      event.data = {static_cast<std::uint8_t>(pick(128)), static_cast<std::uint8_t>(pick(128))};
    } else if (kind < 80) {
      event.status = (pick(2) == 0 ? 0x90 : 0x80) | channel;
      event.data = {static_cast<std::uint8_t>(36 + pick(24)), static_cast<std::uint8_t>(pick(3) == 0 ? 0 : 1 + pick(127))};
    } else if (kind < 86) {
      event.status = 0xC0 | channel;
      event.data = {static_cast<std::uint8_t>(pick(12))};
    } else if (kind < 93) {
      event.status = 0xE0 | channel;
      event.data = {static_cast<std::uint8_t>(pick(128)), static_cast<std::uint8_t>(pick(128))};
    } else if (kind < 97) {
      event.status = 0xD0 | channel;
      event.data = {static_cast<std::uint8_t>(pick(128))};
    } else {
      event.status = 0xA0 | channel;
      event.data = {static_cast<std::uint8_t>(pick(128)), static_cast<std::uint8_t>(pick(128))};
    }
    track.events.push_back(event);
  }
  track.endTick = tick + 480;
  file.tracks.push_back(track);
  const std::string path = folder + "/random-" + std::to_string(seed) + ".mid";
  std::string error;
  EXPECT_TRUE(file.write(path, error)) << error;
  return path;
}

struct Case {
  const char* name;
  bool randomInput;
  std::vector<std::string> preset;  // velgate-host state options
  int block;
};

// A preset with fan-out on chosen channels, notes passing, and programs switching on
// Program Change: every branch of the engine meets the random stream.
const std::vector<std::string> kRoutedPreset = {
    "--param", "2=1", "--param", "3=1", "--route", "1:7@1,2,16", "--route", "1:74", "--route", "64:65@3",
    "--unroute", "7:7", "--route", "11:1@4,5,6,7,8,9,10,11,12,13,14,15"};

// The first line where the two texts differ, both versions; empty when they are equal.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r;
  for (int line = 1;; ++line) {
    const bool moreLeft = static_cast<bool>(std::getline(left, l));
    const bool moreRight = static_cast<bool>(std::getline(right, r));
    if (!moreLeft && !moreRight) return "";
    if (moreLeft != moreRight || l != r) return "line " + std::to_string(line) + ":\n  " + l + "\n  " + r;
  }
}

class SameOutput : public ::testing::TestWithParam<Case> {};

TEST_P(SameOutput, VstAndLv2BuildsSendTheSameEvents) {
  const Case& c = GetParam();
  const std::string folder = scratchFolder(std::string("lv2-same-") + c.name);
  const std::string input = c.randomInput ? RandomStream(folder, 17) : demoFile("input.mid");
  std::vector<std::string> tables;
  std::vector<std::vector<std::uint8_t>> files;
  for (const Build& build : BothBuilds()) {
    const std::string out = folder + "/" + build.name + ".mid";
    std::vector<std::string> args = {"route", build.plugin, "--in", input, "--out", out, "--table",
                                     "--block", std::to_string(c.block)};
    args.insert(args.end(), c.preset.begin(), c.preset.end());
    const HostRun run = runHost(args, {{"DISPLAY", displayWithoutServer()}});
    ASSERT_EQ(run.exitCode, 0) << build.name << ": " << run.err << run.out;
    tables.push_back(run.out.substr(0, run.out.rfind("Wrote ")));  // the last line names the file
    files.push_back(ReadBytes(out));
  }
  ASSERT_GT(tables[0].size(), 500u) << tables[0];
  EXPECT_EQ(FirstDifference(tables[0], tables[1]), "");
  EXPECT_EQ(files[0], files[1]);
  EXPECT_GT(files[0].size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(Streams, SameOutput,
                         ::testing::Values(Case{"demo", false, {"--program", demoFile("router-demo.fxp")}, 256},
                                           Case{"demo-small-blocks", false, {"--program", demoFile("router-demo.fxp")}, 32},
                                           Case{"random", true, kRoutedPreset, 256},
                                           Case{"random-large-blocks", true, kRoutedPreset, 4096}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace velgate::testing
