// The .fxp and .fxb formats: the published header layout, round trips, and bad files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fxfile/PresetFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes are widened to unsigned before shifting so that a high byte of 0x80 or more does not
// shift into the sign bit of an int. There is no bounds check, so tests assert the size first.
std::int32_t be32(const Bytes& b, std::size_t at) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
                                   (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3]);
}

// Overwrites four existing bytes, highest first, with shifts of 24, 16, 8 and 0. The buffer must
// already reach at + 4.
void putBe32(Bytes& b, std::size_t at, std::int32_t value) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (24 - 8 * i));
}

// Gives 3, 10, 17 and so on, wrapping at 256. Neighbouring bytes always differ, so data read back
// one byte off would not compare equal. The leading 3 is what the layout tests look for at the
// start of the chunk.
Bytes sampleChunk(std::size_t size) {
  Bytes chunk(size);
  for (std::size_t i = 0; i < size; ++i) chunk[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return chunk;
}

// The layout and bad-file tests hard-code offsets and sizes that follow from these values, so a
// change here must be carried over to them.
PresetFile programChunk() {
  PresetFile p;
  p.type = PresetType::ProgramChunk;
  p.fxId = preset_format::fourCC("VGR2");
  p.fxVersion = 1;
  p.count = 6;
  p.programName = "Router demo";
  p.chunk = sampleChunk(34912);
  return p;
}

PresetFile bankChunk() {
  PresetFile p;
  p.type = PresetType::BankChunk;
  // The round trip compares currentProgram only from format version 2 on, so the 3 set below is
  // checked there because of this line.
  p.formatVersion = 2;
  p.fxId = preset_format::fourCC("VGR2");
  p.fxVersion = 1;
  p.count = 10;
  p.currentProgram = 3;
  p.chunk = sampleChunk(349120);
  return p;
}

TEST(PresetFile, ProgramChunkHasThePublishedLayout) {
  const Bytes bytes = serializePreset(programChunk());
  // The 60 bytes are 28 of fixed fields, 28 of name and 4 of chunk size.
  ASSERT_EQ(bytes.size(), 60u + 34912u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CcnK");
  // The size field leaves out the magic and itself: 34972 - 8 = 34964.
  EXPECT_EQ(be32(bytes, 4), static_cast<std::int32_t>(bytes.size() - 8));
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "FPCh");
  EXPECT_EQ(be32(bytes, 12), 1);  // format version
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "VGR2");
  EXPECT_EQ(be32(bytes, 20), 1);  // plug-in version
  EXPECT_EQ(be32(bytes, 24), 6);  // number of parameters
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 28), "Router demo");
  EXPECT_EQ(bytes[55], 0);        // the 28-byte name field ends at 56
  EXPECT_EQ(be32(bytes, 56), 34912);
  EXPECT_EQ(bytes[60], 3);        // first chunk byte
}

TEST(PresetFile, BankChunkHasThePublishedLayout) {
  const Bytes bytes = serializePreset(bankChunk());
  // 28 bytes of fixed fields, 128 reserved and 4 of chunk size make 160.
  ASSERT_EQ(bytes.size(), 160u + 349120u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CcnK");
  EXPECT_EQ(be32(bytes, 4), static_cast<std::int32_t>(bytes.size() - 8));
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "FBCh");
  EXPECT_EQ(be32(bytes, 12), 2);
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "VGR2");
  EXPECT_EQ(be32(bytes, 24), 10);  // number of programs
  EXPECT_EQ(be32(bytes, 28), 3);   // current program, first of the 128 reserved bytes
  // Starts at 32 because the first four reserved bytes hold the current program, and stops before
  // the chunk size at 156.
  for (std::size_t i = 32; i < 156; ++i) ASSERT_EQ(bytes[i], 0) << "reserved byte " << i;
  EXPECT_EQ(be32(bytes, 156), 349120);
  EXPECT_EQ(bytes[160], 3);
}

// Sends one preset of each type through the writer and the parser and compares fields. Those that
// a type does not use must come back equal too, such as an empty chunk for the parameter types.
TEST(PresetFile, RoundTripsEveryKind) {
  PresetFile params;
  params.type = PresetType::ProgramParams;
  params.fxId = preset_format::fourCC("D3EQ");
  params.fxVersion = 65536;
  params.programName = "a name longer than twenty-seven characters";
  params.params = {0.0f, 0.25f, 1.0f, 0.123456f};
  PresetFile bank;
  bank.type = PresetType::BankPrograms;
  bank.formatVersion = 1;
  bank.fxId = params.fxId;
  bank.programs = {{"one", {0.5f, 0.75f}}, {"two", {1.0f, 0.0f}}};
  for (const PresetFile& original : {programChunk(), bankChunk(), params, bank}) {
    SCOPED_TRACE(static_cast<int>(original.type));
    const PresetReadResult read = parsePreset(serializePreset(original));
    ASSERT_TRUE(read.ok) << read.error;
    const PresetFile& p = read.preset;
    EXPECT_EQ(p.type, original.type);
    EXPECT_EQ(p.formatVersion, original.formatVersion);
    EXPECT_EQ(p.fxId, original.fxId);
    EXPECT_EQ(p.fxVersion, original.fxVersion);
    // The 28-byte field keeps one byte for the terminating zero, so the long name comes back as
    // its first 27 characters. For shorter names substr returns the whole text, so one comparison
    // serves all the presets.
    EXPECT_EQ(p.programName, original.programName.substr(0, 27));
    EXPECT_EQ(p.chunk, original.chunk);
    EXPECT_EQ(p.params, original.params);
    // Stops the test on a mismatch, since the loop indexes both lists by the parsed size.
    ASSERT_EQ(p.programs.size(), original.programs.size());
    for (std::size_t i = 0; i < p.programs.size(); ++i) {
      EXPECT_EQ(p.programs[i].name, original.programs[i].name);
      EXPECT_EQ(p.programs[i].params, original.programs[i].params);
    }
    if (original.isBank() && original.formatVersion >= 2) {
      EXPECT_EQ(p.currentProgram, original.currentProgram);
    }
  }
}

TEST(PresetFile, RefusesBadFilesWithAReason) {
  const Bytes good = serializePreset(programChunk());
  const Bytes goodBank = serializePreset(bankChunk());
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // Takes the bytes by value, so each case edits its own copy and the shared good files stay
  // intact.
  const auto changed = [](Bytes b, std::size_t at, std::int32_t value) {
    putBe32(b, at, value);
    return b;
  };
  const auto cut = [](const Bytes& b, std::size_t size) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size)); };
  Bytes longer = good;
  longer.push_back(0);
  // The cut points fall into different parts of the layout: 50 is inside the 56-byte program
  // header, 150 inside the bank's first 156 bytes, and 57 inside the four-byte chunk size. Data
  // that is one byte short, one byte too long, or declared as 349121 where 349120 are present must
  // be refused, so the size has to match exactly.
  const std::vector<Case> cases = {
      {"empty", {}, "truncated"},
      {"shorter than any header", cut(good, 20), "truncated"},
      {"wrong magic", changed(good, 0, preset_format::fourCC("RIFF")), "'CcnK'"},
      {"unknown kind", changed(good, 8, preset_format::fourCC("FxZZ")), "unknown preset kind 'FxZZ'"},
      {"program header cut", cut(good, 50), "header is incomplete"},
      {"bank header cut", cut(goodBank, 150), "header is incomplete"},
      {"chunk size missing", cut(good, 57), "chunk size is missing"},
      {"chunk cut short", cut(good, good.size() - 1), "does not match the file"},
      {"bytes after the chunk", longer, "does not match the file"},
      {"negative chunk size", changed(good, 56, -1), "does not match the file"},
      {"bank chunk size too large", changed(goodBank, 156, 349121), "does not match the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PresetReadResult read = parsePreset(c.bytes);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
  }
}

// The parameter kinds, as plug-ins without chunks exchange them: floats big-endian after the
// name, and a bank of whole 'FxCk' programs after its 128 reserved bytes.
TEST(PresetFile, ParameterKindsHaveThePublishedLayout) {
  PresetFile program;
  program.type = PresetType::ProgramParams;
  program.fxId = preset_format::fourCC("D3EQ");
  program.fxVersion = 65536;
  program.programName = "Low cut";
  program.params = {0.5f, 1.0f};
  const Bytes bytes = serializePreset(program);
  // No chunk size field here: the two floats start right after the name, at 56.
  ASSERT_EQ(bytes.size(), 56u + 8u);
  EXPECT_EQ(be32(bytes, 4), static_cast<std::int32_t>(bytes.size() - 8));
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "FxCk");
  EXPECT_EQ(be32(bytes, 12), 1);
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "D3EQ");
  EXPECT_EQ(be32(bytes, 20), 65536);
  EXPECT_EQ(be32(bytes, 24), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 28), "Low cut");
  // The float's IEEE 754 bits read as a big-endian integer: 0.5 has a biased exponent of 126 and a
  // zero fraction, which gives 0x3F000000.
  EXPECT_EQ(be32(bytes, 56), 0x3F000000);  // 0.5f
  EXPECT_EQ(be32(bytes, 60), 0x3F800000);  // 1.0f

  PresetFile bank;
  bank.type = PresetType::BankPrograms;
  bank.formatVersion = 1;
  bank.fxId = program.fxId;
  bank.fxVersion = program.fxVersion;
  bank.programs = {{"a", {0.5f}}, {"b", {1.0f}}};
  const Bytes bankBytes = serializePreset(bank);
  // Each program takes a full 56-byte header and one float, so the total is 156 + 2 * 60 = 276.
  ASSERT_EQ(bankBytes.size(), 156u + 2 * (56u + 4u));
  EXPECT_EQ(be32(bankBytes, 4), static_cast<std::int32_t>(bankBytes.size() - 8));
  EXPECT_EQ(std::string(bankBytes.begin() + 8, bankBytes.begin() + 12), "FxBk");
  EXPECT_EQ(be32(bankBytes, 24), 2);  // number of programs
  // Begins at 28, not 32: in this version 1 bank the first four reserved bytes are expected to be
  // zero as well.
  for (std::size_t i = 28; i < 156; ++i) ASSERT_EQ(bankBytes[i], 0) << "reserved byte " << i;
  // The first program follows the bank header at 156, and the second starts 60 bytes later at 216.
  for (const std::size_t at : {std::size_t{156}, std::size_t{216}}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(std::string(bankBytes.begin() + static_cast<std::ptrdiff_t>(at), bankBytes.begin() + static_cast<std::ptrdiff_t>(at + 4)), "CcnK");
    // 60 - 8 = 52, the same rule as for a file of its own.
    EXPECT_EQ(be32(bankBytes, at + 4), 52);  // the program's own size after its first 8 bytes
    EXPECT_EQ(std::string(bankBytes.begin() + static_cast<std::ptrdiff_t>(at + 8), bankBytes.begin() + static_cast<std::ptrdiff_t>(at + 12)), "FxCk");
    // Each program repeats the bank's plug-in id, which the parser checks when it reads a bank.
    EXPECT_EQ(be32(bankBytes, at + 16), be32(bankBytes, 16));
    EXPECT_EQ(be32(bankBytes, at + 24), 1);
  }
  // The name sits 28 bytes into the first program, 156 + 28 = 184, and its float 56 bytes in, at
  // 212.
  EXPECT_EQ(bankBytes[184], 'a');
  EXPECT_EQ(be32(bankBytes, 212), 0x3F000000);
}

TEST(PresetFile, RefusesParameterFilesWhoseCountsDoNotMatch) {
  PresetFile program;
  program.type = PresetType::ProgramParams;
  // Two floats take 8 bytes, the very size that the wrapped count in the cases below would seem to
  // need.
  program.params = {0.1f, 0.2f};
  PresetFile bank;
  bank.type = PresetType::BankPrograms;
  bank.fxId = 42;
  bank.programs = {{"a", {0.5f, 0.6f}}};
  const auto changed = [](Bytes b, std::size_t at, std::int32_t value) {
    putBe32(b, at, value);
    return b;
  };
  const Bytes programBytes = serializePreset(program);
  const Bytes bankBytes = serializePreset(bank);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // 0x40000002 parameters take 8 bytes when the count is multiplied in 32 bits.
  const std::vector<Case> cases = {
      {"a program claims three parameters and holds two", changed(programBytes, 24, 3), "does not match"},
      {"a program claims a count that wraps around", changed(programBytes, 24, 0x40000002), "does not match"},
      {"a bank's program claims a count that wraps around", changed(bankBytes, 156 + 24, 0x40000002), "fewer parameters"},
      {"a bank's program of another plug-in", changed(bankBytes, 156 + 16, 43), "another plug-in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PresetReadResult read = parsePreset(c.bytes);
    EXPECT_FALSE(read.ok);
    // The fragment tells the causes apart: a bad count inside a bank is reported in other words
    // than one in a single program.
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
  }
}

}  // namespace
