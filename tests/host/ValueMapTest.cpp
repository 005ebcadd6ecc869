// Value maps through the plug-in's binary interface, as velgate-host drives the shared object
// of this build's architecture: the table of maps against every output value, and the preset
// command's --map and --unmap with what --show-routes prints and what is saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fxfile/PresetFile.h"
#include "plugin/ValueMapSection.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/host/HostFixture.h"
#include "tests/support/ValueMapCases.h"

namespace velgate::testing {
namespace {

class MapTable : public ::testing::TestWithParam<MapCase> {};

// Each case plays its own input file through the plug-in in a separate host run: WriteCaseStream
// makes in.mid, CaseOptions turns the case into command-line options, and the messages read back
// from out.mid must equal ExpectedMessages in content and order.
TEST_P(MapTable, EveryValueLeavesAsTheMapSays) {
  const MapCase& c = GetParam();
  // The case's name is part of the folder name, so cases do not read or overwrite each other's
  // in.mid and out.mid.
  const std::string folder = scratchFolder(std::string("map-table-") + c.name);
  std::string error;
  ASSERT_TRUE(WriteCaseStream(folder + "/in.mid", c, error)) << error;
  std::vector<std::string> args = {"route", VELGATE_PLUGIN_PATH, "--in", folder + "/in.mid", "--out", folder + "/out.mid"};
  const std::vector<std::string> options = CaseOptions(c);
  args.insert(args.end(), options.begin(), options.end());
  const HostRun run = runHostOnDisplay(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadChannelMessages(folder + "/out.mid", error), ExpectedMessages(c)) << error;
}

// The case name becomes the test's name. GoogleTest accepts letters, digits and underscores there
// and needs the names to be unique, which binds whoever adds a case to MapCases.
INSTANTIATE_TEST_SUITE_P(Maps, MapTable, ::testing::ValuesIn(MapCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be read is recorded as a failure here without ending the test. The empty
// chunk returned then fails the caller's size comparison too, as both callers expect at least a
// whole VSTPluginProgram.
std::vector<std::uint8_t> savedChunk(const std::string& path) {
  const PresetReadResult read = readPresetFile(path);
  EXPECT_TRUE(read.ok) << read.error;
  return read.ok ? read.preset.chunk : std::vector<std::uint8_t>{};
}

// The README's two examples, word for word as it shows them.
TEST(MapOptions, TheReadmeExamplesPrintTheirMapsAndSaveThem) {
  const std::string folder = scratchFolder("map-readme");
  // No --route is needed for 7:7, because the identity routing already has it; the map alone makes
  // it differ and so appear in the listing.
  const HostRun fader = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--name", "Inverted fader", "--map",
                                          "7:7=0-127:127-0", "--show-routes", "--save-program", folder + "/fader.fxp"});
  ASSERT_EQ(fader.exitCode, 0) << fader.err;
  EXPECT_EQ(fader.out,
            "Routes of program 0 \"Inverted fader\", where they differ from the identity routing:\n"
            "  CC 7 -> CC 7 on the input's channel, map 0-127 -> 127-0\n"
            "Saved the program to " + folder + "/fader.fxp\n");
  // One mapped route adds a section for one map behind the program structure.
  EXPECT_EQ(savedChunk(folder + "/fader.fxp").size(), sizeof(VSTPluginProgram) + ValueMapSectionSize(1));

  // The identity route 1:1 has to be removed, or CC 1 would still pass through beside its two new
  // targets. The input ranges meet without overlapping: 63 is the last value of the first, 64 the
  // first of the second.
  const HostRun split = runHostOnDisplay(
      {"preset", VELGATE_PLUGIN_PATH, "--name", "Split knob", "--unroute", "1:1", "--route", "1:20", "--route",
       "1:21", "--map", "1:20=0-63:0-127,drop", "--map", "1:21=64-127:0-127,drop", "--show-routes", "--save-bank",
       folder + "/split.fxb"});
  ASSERT_EQ(split.exitCode, 0) << split.err;
  EXPECT_EQ(split.out,
            "Routes of program 0 \"Split knob\", where they differ from the identity routing:\n"
            "  CC 1 -> CC 20 on the input's channel, map 0-63 -> 0-127, drop\n"
            "  CC 1 -> CC 21 on the input's channel, map 64-127 -> 0-127, drop\n"
            "  CC 1 -> CC 1 removed\n"
            "Saved the bank to " + folder + "/split.fxb\n");
  // Loaded again, the bank brings its maps; removing one route's route or map removes it.
  const HostRun again = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--bank", folder + "/split.fxb", "--unmap",
                                          "1:21", "--map", "64:64=0-127:0-127,switch", "--map", "1:20=0-127:0-127",
                                          "--show-routes", "--save-program", folder + "/after.fxp"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // Both CC 1 routes are still listed without maps, since the routes themselves are not in the
  // identity routing. CC 64 -> CC 64 is in it, and is listed for its map.
  EXPECT_EQ(again.out,
            "Routes of program 0 \"Split knob\", where they differ from the identity routing:\n"
            "  CC 1 -> CC 20 on the input's channel\n"
            "  CC 1 -> CC 21 on the input's channel\n"
            "  CC 1 -> CC 1 removed\n"
            "  CC 64 -> CC 64 on the input's channel, map 0-127 -> 0-127, switch\n"
            "Saved the program to " + folder + "/after.fxp\n");
  // after.fxp comes from a program with a switch map on 64:64, so the size below shows that
  // --identity-routes clears maps as well as routes.
  const HostRun cleared = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--program", folder + "/after.fxp",
                                            "--identity-routes", "--save-program", folder + "/cleared.fxp"});
  ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
  EXPECT_EQ(savedChunk(folder + "/cleared.fxp").size(), sizeof(VSTPluginProgram)) << "no maps: today's program chunk";
}

// Every case must exit with 1, name its fault on standard error and leave no preset file behind.
TEST(MapOptions, BadArgumentsAreNamedAndNothingIsWritten) {
  const std::string folder = scratchFolder("map-bad");
  struct Case {
    std::vector<std::string> options;
    std::string error;
  };
  // The cases go from malformed text through values out of range to well-formed maps whose route
  // does not exist. An input range may not run backwards (90-10), while an output range may: 127-0
  // is how a map inverts. The --unroute case removes an identity route first, so that the map
  // after it has nothing to attach to.
  const std::vector<Case> cases = {
      {{"--map", "7:7"}, "--map 7:7: expected IN:OUT=IL-IH:OL-OH[,curve=C][,drop][,switch], e.g. 7:7=0-127:127-0"},
      {{"--map", "7=0-127:127-0"}, "--map 7=0-127:127-0: expected IN:OUT or IN:OUT@CH"},
      {{"--map", "7:7@2=0-127:127-0"}, "--map 7:7@2=0-127:127-0: expected IN:OUT, without channels"},
      {{"--map", "128:7=0-127:127-0"}, "--map 128:7=0-127:127-0: controller 128 is outside 0 to 127"},
      {{"--map", "7:7=0-128:127-0"}, "--map 7:7=0-128:127-0: value 128 is outside 0 to 127"},
      {{"--map", "7:7=0-127:127"}, "--map 7:7=0-127:127: expected IN:OUT=IL-IH:OL-OH"},
      {{"--map", "7:7=-1-127:0-127"}, "--map 7:7=-1-127:0-127: expected IN:OUT=IL-IH:OL-OH"},
      {{"--map", "7:7=90-10:0-127"}, "--map 7:7=90-10:0-127: the input range 90-10 runs backwards"},
      {{"--map", "7:7=0-127:0-127,curve=4"}, "--map 7:7=0-127:0-127,curve=4: curve 4 is not a whole number from -3 to 3"},
      {{"--map", "7:7=0-127:0-127,curve=x"}, "curve x is not a whole number"},
      {{"--map", "7:7=0-127:0-127,curve=2,switch"}, "a switch has no curve"},
      {{"--map", "7:7=0-127:0-127,clamp"}, "unknown \"clamp\" (expected curve=C, drop or switch)"},
      {{"--map", "7:8=0-127:127-0"}, "--map 7:8: the program has no route from CC 7 to CC 8 (add it with --route 7:8)"},
      {{"--unroute", "7:7", "--map", "7:7=0-127:127-0"}, "the program has no route from CC 7 to CC 7"},
      {{"--unmap", "7:7@1"}, "--unmap 7:7@1: expected IN:OUT, without channels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    // All cases share this path, so a file written by one would make the later ones fail as well.
    const std::string saved = folder + "/never.fxp";
    // The route 1:2 is valid and no case touches it, so the failure has to come from the case's
    // options. They stand after --save-program, which shows that saving waits until the whole
    // command line is accepted.
    std::vector<std::string> args = {"preset", VELGATE_PLUGIN_PATH, "--route", "1:2", "--save-program", saved};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const HostRun run = runHostOnDisplay(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, c.error)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(saved));
  }
}

}  // namespace
}  // namespace velgate::testing
