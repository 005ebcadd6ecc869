// Presets through the host: saving and loading banks and programs of real plug-ins, and bad
// files that must change nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fxfile/PresetFile.h"
#include "tests/host/HostFixture.h"

namespace velgate::testing {
namespace {

// Runs the host program's preset command against real plug-ins and judges it from outside: by its
// exit code, by the text and trace lines it prints, and by the files it saves. Files the host must
// refuse are built here by altering a good preset in memory, serializing it and writing it out, so
// each differs from a valid one in a known way. Files the host saves are parsed with
// readPresetFile, or given to a second run to show that the state comes back. The trace shows
// whether a preset was handed to the plug-in at all.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // host is started on the file. Opening it also empties an older file at the same path, which
  // lets the cases below share one name.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(HostPresets, RefusesBadFilesBeforeTheyReachThePlugin) {
  const std::string folder = scratchFolder("bad-presets");
  const PresetReadResult demo = readPresetFile(demoFile("router-demo.fxp"));
  ASSERT_TRUE(demo.ok) << demo.error;
  // Serialized again rather than read as raw bytes, so the altered copies below come from the same
  // writer as the unaltered one.
  const std::vector<std::uint8_t> good = serializePreset(demo.preset);
  PresetFile foreign = demo.preset;
  // Nothing but the id changes, so the refusal must come from the id check and not from a damaged
  // layout.
  foreign.fxId = preset_format::fourCC("D3EQ");
  PresetFile bank = demo.preset;
  bank.type = PresetType::BankChunk;
  std::vector<std::uint8_t> wrongSize = good;
  // The chunk size is a big-endian number at bytes 56 to 59, so this is its lowest byte. The
  // demo's 34912 is 0x8860, which becomes 0x8861 or 34913 without a carry into byte 58.
  wrongSize[59] = static_cast<std::uint8_t>(wrongSize[59] + 1);  // chunk size one larger than the file holds
  std::vector<std::uint8_t> wrongMagic = good;
  wrongMagic[0] = 'X';
  struct Case {
    const char* name;
    const char* option;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  // The truncated file stops at byte 40, inside the 28-byte program name and before the chunk
  // size. The last two cases are well-formed files given to the wrong option, so there the kind of
  // file is what must be noticed.
  const std::vector<Case> cases = {
      {"truncated", "--program", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), "truncated"},
      {"wrong magic", "--program", wrongMagic, "no 'CcnK' magic"},
      {"another plug-in's id", "--program", serializePreset(foreign), "belongs to another plug-in (id 'D3EQ'"},
      {"chunk size not the file's", "--program", wrongSize, "does not match the file"},
      {"a bank given as program", "--program", serializePreset(bank), "not a program"},
      {"a program given as bank", "--bank", good, "not a bank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/bad.fxp";
    writeBytes(path, c.bytes);
    // With the trace on, requests to the plug-in appear on standard error. Without it the two
    // checks for absent request names below would pass whatever the host did.
    const HostRun run = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, c.option, path, "--trace"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(contains(run.err, c.reason)) << run.err;
    EXPECT_FALSE(contains(run.err, "effSetChunk")) << run.err;
    EXPECT_FALSE(contains(run.err, "effMainsChanged")) << "the host went on after a bad file";
  }
  // A file that cannot be opened ends with the same exit code 4 as one with bad contents; the
  // message tells them apart.
  const HostRun missing = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--bank", folder + "/none.fxb"});
  EXPECT_EQ(missing.exitCode, 4);
  EXPECT_TRUE(contains(missing.err, "cannot open")) << missing.err;
}

TEST(HostPresets, HandsTheDemoProgramToThePluginAsAProgramChunk) {
  const HostRun run = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--program", demoFile("router-demo.fxp"), "--trace"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Index 1 marks a program chunk, where 0 would be a bank, and value is the chunk's length in
  // bytes. The line break after the 1 keeps a longer number that begins with 1 from matching.
  EXPECT_TRUE(contains(run.err, "trace: host -> plug-in effSetChunk index=1 value=34912 opt=0 = 1\n")) << run.err;
}

TEST(HostPresets, SavesAndRestoresOurPluginsBankAndProgram) {
  const std::string folder = scratchFolder("our-presets");
  const std::string changed = folder + "/changed.fxb";
  // Program numbers count from 0 while the names count from 1, so program 3 is the one called "04
  // - empty preset". One run saves both files, so both hold the same changed parameter 2.
  const HostRun save = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--set-program", "3", "--param", "2=1",
                                         "--save-bank", changed, "--save-program", folder + "/three.fxp"});
  ASSERT_EQ(save.exitCode, 0) << save.err;
  const PresetReadResult bank = readPresetFile(changed);
  ASSERT_TRUE(bank.ok) << bank.error;
  EXPECT_EQ(bank.preset.type, PresetType::BankChunk);
  EXPECT_EQ(bank.preset.fxId, preset_format::fourCC("VGR2"));
  EXPECT_EQ(bank.preset.fxVersion, 1);
  EXPECT_EQ(bank.preset.count, 10);
  // Ten programs of 34912 bytes each, the size checked for the single program below.
  EXPECT_EQ(bank.preset.chunk.size(), 349120u);
  const PresetReadResult program = readPresetFile(folder + "/three.fxp");
  ASSERT_TRUE(program.ok) << program.error;
  EXPECT_EQ(program.preset.type, PresetType::ProgramChunk);
  EXPECT_EQ(program.preset.programName, "04 - empty preset");
  EXPECT_EQ(program.preset.chunk.size(), 34912u);

  // A fresh instance takes the bank back: program 3 has its switch on again, and saving the
  // bank again gives the same bytes.
  const HostRun load = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--bank", changed, "--set-program", "3",
                                         "--show-params", "--save-bank", folder + "/again.fxb"});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_TRUE(contains(load.out, "[2] \"OP: Thru\" display \"On\"")) << load.out;
  // Equal bytes cover the whole bank, including the programs and fields that the parameter list
  // does not show.
  EXPECT_EQ(fileBytes(folder + "/again.fxb"), fileBytes(changed));

  // The program was saved from slot 3 and goes into slot 5, the one made current. No parameter is
  // set in this run, so the switch can be on only because the file brought it.
  const HostRun intoFive = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--set-program", "5", "--program",
                                             folder + "/three.fxp", "--show-params"});
  ASSERT_EQ(intoFive.exitCode, 0) << intoFive.err;
  EXPECT_TRUE(contains(intoFive.out, "[2] \"OP: Thru\" display \"On\"")) << intoFive.out;
}

TEST(HostPresets, SavesAndRestoresAThirdPartyPluginsParameters) {
  VELGATE_THIRD_PARTY_PLUGIN(plugin, "3BandEQ-vst.so");
  const std::string folder = scratchFolder("third-party-presets");
  const HostRun save = runHostOnDisplay({"preset", plugin, "--param", "0=0.75", "--param", "4=0.1", "--show-params",
                                         "--save-program", folder + "/p.fxp", "--save-bank", folder + "/b.fxb"});
  ASSERT_EQ(save.exitCode, 0) << save.err;
  const PresetReadResult program = readPresetFile(folder + "/p.fxp");
  ASSERT_TRUE(program.ok) << program.error;
  // This plug-in keeps no chunks, so its files hold plain parameter values: one list for a
  // program, and a list of programs for a bank.
  EXPECT_EQ(program.preset.type, PresetType::ProgramParams);
  // Must stop the test on a mismatch, because the next check reads the first element.
  ASSERT_EQ(program.preset.params.size(), 6u);
  EXPECT_FLOAT_EQ(program.preset.params[0], 0.75f);
  const PresetReadResult bank = readPresetFile(folder + "/b.fxb");
  ASSERT_TRUE(bank.ok) << bank.error;
  EXPECT_EQ(bank.preset.type, PresetType::BankPrograms);
  ASSERT_EQ(bank.preset.programs.size(), 1u);

  // Cuts out the parameter list so that runs with different other output can be compared. When
  // "Saved" does not occur, npos minus start is still longer than the rest, and substr stops at
  // the end of the text. A missing heading makes substr throw, which fails the test.
  const auto parameters = [](const std::string& out) {
    const std::size_t start = out.find("Parameters (6):");
    return out.substr(start, out.find("Saved", start) - start);
  };
  const std::string shown = parameters(save.out);
  for (const char* option : {"--program", "--bank"}) {
    SCOPED_TRACE(option);
    // The third character tells the options apart: 'p' in --program, 'b' in --bank.
    const HostRun load = runHostOnDisplay({"preset", plugin, option, folder + (option[2] == 'p' ? "/p.fxp" : "/b.fxb"), "--show-params"});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    // Comparing the shown text checks all six parameters at once, among them parameter 4, whose
    // stored value is not checked above.
    EXPECT_EQ(parameters(load.out), shown);
  }
  // A chunk file cannot go into a plug-in that keeps no chunks, even with the right id.
  PresetFile chunkProgram;
  chunkProgram.type = PresetType::ProgramChunk;
  // The id is the plug-in's own, so the file passes the id check and the refusal has to come from
  // the chunk format.
  chunkProgram.fxId = preset_format::fourCC("D3EQ");
  chunkProgram.chunk = {1, 2, 3};
  writeBytes(folder + "/chunk.fxp", serializePreset(chunkProgram));
  const HostRun chunk = runHostOnDisplay({"preset", plugin, "--program", folder + "/chunk.fxp", "--trace"});
  EXPECT_EQ(chunk.exitCode, 4);
  EXPECT_TRUE(contains(chunk.err, "does not keep its programs as chunks")) << chunk.err;
  EXPECT_FALSE(contains(chunk.err, "effSetChunk")) << chunk.err;
}

}  // namespace
}  // namespace velgate::testing
