// Value maps in the LV2 build: the table of maps against every output value through the
// bundle's real binary interface, as velgate-host drives it, and a bank with maps through a
// lilv state file and back, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fxfile/PresetFile.h"
#include "plugin/ValueMapSection.h"
#include "plugin/VSTPluginProgramBank.h"
#include "tests/lv2/Lv2Support.h"
#include "tests/support/ValueMapCases.h"

namespace velgate::testing {
namespace {

// Drives the host through its command line and checks the files it leaves. For each map case a
// MIDI file is written, routed through the bundle with the case's options, and the channel
// messages read back must equal those expected from the same case. The separate state test has the
// host save a bank from the VST 2 plug-in, then passes its chunk through SaveLilvState and
// LoadLilvState.
class Lv2MapTable : public ::testing::TestWithParam<MapCase> {};

TEST_P(Lv2MapTable, EveryValueLeavesAsTheMapSays) {
  const MapCase& c = GetParam();
  // in.mid and out.mid have fixed names, so the case name in the folder keeps the cases from
  // overwriting each other's files.
  const std::string folder = scratchFolder(std::string("lv2-map-table-") + c.name);
  std::string error;
  ASSERT_TRUE(WriteCaseStream(folder + "/in.mid", c, error)) << error;
  std::vector<std::string> args = {"route", Lv2Bundle(), "--in", folder + "/in.mid", "--out", folder + "/out.mid"};
  const std::vector<std::string> options = CaseOptions(c);
  args.insert(args.end(), options.begin(), options.end());
  const HostRun run = runHost(args, {{"DISPLAY", displayWithoutServer()}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadChannelMessages(folder + "/out.mid", error), ExpectedMessages(c)) << error;
}

// The case name becomes the test name's suffix, so it must be unique and hold only what gtest
// accepts there.
INSTANTIATE_TEST_SUITE_P(Maps, Lv2MapTable, ::testing::ValuesIn(MapCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lv2MapState, ABankWithMapsComesBackFromALilvStateFile) {
  const std::string folder = scratchFolder("lv2-map-state");
  const HostRun made = runHost({"preset", VELGATE_PLUGIN_PATH, "--map", "7:7=0-127:127-0", "--set-program", "4",
                                "--map", "1:1=0-63:0-127,curve=-2,drop", "--save-bank", folder + "/maps.fxb"},
                               {{"DISPLAY", displayWithoutServer()}});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const PresetReadResult read = readPresetFile(folder + "/maps.fxb");
  ASSERT_TRUE(read.ok) << read.error;
  const std::vector<std::uint8_t>& bank = read.preset.chunk;
  // One map per --map option: a bank saved without them would also survive the round trip, so the
  // size is checked first.
  ASSERT_EQ(bank.size(), kBankChunkSize + ValueMapSectionSize(2));
  ASSERT_TRUE(SaveLilvState(folder, bank, 4));
  std::vector<std::uint8_t> back;
  // Starts at a value other than 4, so the check below passes only if loading sets it.
  std::int32_t program = -1;
  ASSERT_TRUE(LoadLilvState(folder, back, program));
  EXPECT_EQ(program, 4);
  EXPECT_TRUE(back == bank) << "the bank came back changed";
}

}  // namespace
}  // namespace velgate::testing
