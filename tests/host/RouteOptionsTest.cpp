// The route options of the host's state: they edit the current program of the real plug-in
// through its program chunk, and wrong arguments change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "fxfile/PresetFile.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/host/HostFixture.h"

namespace velgate::testing {
namespace {

using Route = std::tuple<int, int, std::uint16_t>;  // input, output, channel mask

// A saved program reduced to how it differs from the identity routing, where every controller goes
// to itself on the input's channel. A test case therefore lists just what its options change. Both
// lists are in ascending order, as readSavedProgram walks the table.
struct Routing {
  std::string name;
  std::vector<Route> routes;   // every set route other than a controller to itself on the input's channel
  std::vector<int> lostSelf;   // inputs no longer routed to themselves
  // No case expects 0, so a result left at its defaults after a failed read does not pass for a
  // good one.
  std::int32_t selectedCell = 0;
};

// Reports problems as non-fatal failures, because gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller then gets a default Routing and goes on to its own
// checks.
Routing readSavedProgram(const std::string& path) {
  const PresetReadResult read = readPresetFile(path);
  EXPECT_TRUE(read.ok) << read.error;
  Routing routing;
  VSTPluginProgram record{};
  // The size must match exactly, since the chunk is copied over the record as a whole. A shorter
  // chunk would make memcpy read past its end.
  if (!read.ok || read.preset.chunk.size() != sizeof record) {
    ADD_FAILURE() << path << ": no program chunk of " << sizeof record << " bytes";
    return routing;
  }
  std::memcpy(&record, read.preset.chunk.data(), sizeof record);
  // The length is capped at the field's size, so a name that fills the field without a terminating
  // zero is not read past its end.
  routing.name = std::string(record.name, strnlen(record.name, sizeof record.name));
  routing.selectedCell = record.selectedCell;
  for (int in = 0; in < kControllerCount; ++in) {
    for (int out = 0; out < kControllerCount; ++out) {
      // Each input has a row of 32-bit words with one bit per output. For output 71 that is word
      // 2, bit 7. The shift binds tighter than the &, so the bit is moved down first and then
      // masked.
      const bool on = (record.routes[in][out / 32] >> (out % 32) & 1u) != 0;
      // Bit n - 1 stands for channel n, and 0 means the input's own channel.
      const std::uint16_t mask = record.channelMasks[in][out];
      if (in == out && !on) routing.lostSelf.push_back(in);
      // A self route with mask 0 is the identity and is left out, but one with channels of its own
      // counts as a change: 74 to 74 on channel 3 is listed with mask 0x0004.
      if (on && !(in == out && mask == 0)) routing.routes.emplace_back(in, out, mask);
    }
  }
  return routing;
}

// Returns the controllers not in the list, in ascending order so that the result compares equal to
// lostSelf. An empty list gives all of them.
std::vector<int> allBut(std::vector<int> kept) {
  std::vector<int> out;
  for (int i = 0; i < kControllerCount; ++i) {
    if (std::find(kept.begin(), kept.end(), i) == kept.end()) out.push_back(i);
  }
  return out;
}

TEST(HostRoutes, EditTheCurrentProgramThroughItsChunk) {
  const std::string folder = scratchFolder("route-options");
  // The defaults describe an untouched first program, so a case spells out the name only when it
  // differs.
  struct Case {
    std::vector<std::string> args;
    std::vector<Route> routes;
    std::vector<int> lostSelf;
    std::string name = "01 - empty preset";
    std::int32_t selectedCell = -1;
  };
  // Channels 1 and 16 together give 0x8001, and channel 16 alone 0x8000. Routes must be listed by
  // input and then output, because the comparison depends on order. Adding 1:11 leaves 1 to 1 in
  // place; it takes --unroute to remove that. The demo case starts from a program that lacks 1 to
  // 1 and must get it back.
  const std::vector<Case> cases = {
      {{"--route", "1:11"}, {{1, 11, 0}}, {}},
      {{"--route", "1:11@2", "--unroute", "1:1"}, {{1, 11, 0x0002}}, {1}},
      {{"--route", "74:71@1,16", "--route", "74:74@3"}, {{74, 71, 0x8001}, {74, 74, 0x0004}}, {}},
      {{"--clear-routes", "--route", "0:127@16"}, {{0, 127, 0x8000}}, allBut({})},
      // The removals come before the routes, and a route given again keeps its last channels.
      {{"--route", "5:6@2", "--unroute", "5:6", "--route", "5:6"}, {{5, 6, 0}}, {}},
      {{"--unroute", "127:127", "--unroute", "0:0"}, {}, {0, 127}},
      {{"--program", demoFile("router-demo.fxp"), "--identity-routes", "--name", "Back to identity"}, {}, {},
       "Back to identity"},
      {{"--set-program", "9", "--name", ""}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const std::string saved = folder + "/edited.fxp";
    std::vector<std::string> args = {"preset", VELGATE_PLUGIN_PATH};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Saving is asked for last, and the file must show the state after all edits.
    args.insert(args.end(), {"--save-program", saved});
    const HostRun run = runHostOnDisplay(args);
    // The cases share one output path, so a failed run must end the test here; otherwise the file
    // of the case before could be read as this one's result.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Routing routing = readSavedProgram(saved);
    EXPECT_EQ(routing.routes, c.routes);
    EXPECT_EQ(routing.lostSelf, c.lostSelf);
    EXPECT_EQ(routing.name, c.name);
    EXPECT_EQ(routing.selectedCell, c.selectedCell);
  }
}

// The list names only what differs from the identity routing, and says so when nothing does.
TEST(HostRoutes, ShowsTheRoutesThatDifferFromTheIdentity) {
  const HostRun plain = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--show-routes"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_TRUE(contains(plain.out, "Routes of program 0 \"01 - empty preset\": the identity routing")) << plain.out;

  // Covers the three forms of a line: one channel, several channels, and a removed self route. CC
  // 1 and CC 7 keep their self routes, which are therefore not listed.
  const HostRun edited = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--set-program", "2", "--route", "1:11@2",
                                           "--route", "7:8@1,3,16", "--unroute", "64:64", "--show-routes"});
  ASSERT_EQ(edited.exitCode, 0) << edited.err;
  EXPECT_TRUE(contains(edited.out, "Routes of program 2 \"03 - empty preset\", where they differ from the identity routing:\n"
                                   "  CC 1 -> CC 11 on channel 2\n"
                                   "  CC 7 -> CC 8 on channels 1, 3, 16\n"
                                   "  CC 64 -> CC 64 removed\n"))
      << edited.out;

  // Clearing takes away the self routes too, and adding 2:3 does not bring any back. Neighbouring
  // controllers that lost nothing but their self route are folded into one line. CC 2 has a route
  // of its own, so it splits the range into 0 to 1 and 3 to 127, with its new route named before
  // the removed one.
  const HostRun cleared = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--clear-routes", "--route", "2:3", "--show-routes"});
  ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
  EXPECT_TRUE(contains(cleared.out, "  CC 0 to CC 1 -> themselves removed\n"
                                    "  CC 2 -> CC 3 on the input's channel\n"
                                    "  CC 2 -> CC 2 removed\n"
                                    "  CC 3 to CC 127 -> themselves removed\n"))
      << cleared.out;
}

// The demo builds its preset with these options; it is the shipped demo program but for the
// route the editor had selected.
TEST(HostRoutes, BuildTheDemoProgram) {
  const std::string saved = scratchFolder("route-demo") + "/built.fxp";
  const HostRun run = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--name", "Router demo", "--unroute", "1:1",
                                        "--route", "1:11@2", "--route", "74:71", "--param", "2=1", "--save-program", saved});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const PresetReadResult built = readPresetFile(saved);
  const PresetReadResult shipped = readPresetFile(demoFile("router-demo.fxp"));
  ASSERT_TRUE(built.ok && shipped.ok) << built.error << shipped.error;
  ASSERT_EQ(built.preset.chunk.size(), sizeof(VSTPluginProgram));
  // The comparison covers the bytes in front of this field, and the field itself and what follows
  // it are left out. Name, routes or switches stored before it must agree byte for byte.
  const std::size_t selected = offsetof(VSTPluginProgram, selectedCell);
  EXPECT_TRUE(std::equal(built.preset.chunk.begin(), built.preset.chunk.begin() + static_cast<std::ptrdiff_t>(selected),
                         shipped.preset.chunk.begin()));
}

TEST(HostRoutes, RejectsWrongArgumentsAndLeavesThePresetAlone) {
  const std::string folder = scratchFolder("route-errors");
  const std::string preset = folder + "/kept.fxp";
  // The runs below load from and save to this path, so they work on a copy and the shipped demo
  // stays as it is. Overwriting lets the test run again in a folder that still holds an older
  // copy.
  std::filesystem::copy_file(demoFile("router-demo.fxp"), preset, std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::uint8_t> before = fileBytes(preset);
  // A number that is too large gets a range message, while text that does not parse, such as -1 or
  // a trailing comma, gets the expected form. With 1:11 followed by x, one wrong route spoils the
  // whole run. A name of 48 bytes is the first length over the limit.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--route", "128:1"}, "--route 128:1: controller 128 is outside 0 to 127"},
      {{"--route", "1:-1"}, "--route 1:-1: expected IN:OUT"},
      {{"--unroute", "300:1"}, "--unroute 300:1: controller 300 is outside 0 to 127"},
      {{"--route", "1:11@0"}, "--route 1:11@0: channel 0 is outside 1 to 16"},
      {{"--route", "1:11@2,17"}, "--route 1:11@2,17: channel 17 is outside 1 to 16"},
      {{"--route", "1:11@2,"}, "--route 1:11@2,: expected IN:OUT"},
      {{"--route", "1-11"}, "--route 1-11: expected IN:OUT"},
      {{"--route", "1:"}, "--route 1:: expected IN:OUT"},
      {{"--route", "1:11", "--route", "x"}, "--route x: expected IN:OUT"},
      {{"--unroute", "1:11@2"}, "--unroute 1:11@2: expected IN:OUT, without channels"},
      {{"--name", std::string(48, 'n')}, "at most 47 bytes, got 48"},
      {{"--clear-routes", "--identity-routes"}, "--clear-routes excludes --identity-routes"},
  };
  for (const auto& [options, message] : cases) {
    SCOPED_TRACE(message);
    std::vector<std::string> args = {"preset", VELGATE_PLUGIN_PATH, "--program", preset};
    args.insert(args.end(), options.begin(), options.end());
    // Load and save name the same file, so a host that noticed the mistake late would already have
    // sent the chunk or rewritten the preset. The checks on the trace and on the bytes catch one
    // each.
    args.insert(args.end(), {"--save-program", preset, "--trace"});
    const HostRun run = runHostOnDisplay(args);
    // Wrong arguments end with 1, unlike the 4 of an unusable preset file.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, message)) << run.err;
    EXPECT_FALSE(contains(run.err, "effSetChunk")) << "the plug-in was reached";
    EXPECT_EQ(fileBytes(preset), before);
  }
  // A plug-in that is not Velgate-Router has no such routing.
  const HostRun other = runHostOnDisplay({"preset", echoPlugin(), "--route", "1:2"});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_TRUE(contains(other.err, "not Velgate-Router")) << other.err;
}

}  // namespace
}  // namespace velgate::testing
