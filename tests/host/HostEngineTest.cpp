// The routing engine through its binary interface, as velgate-host drives the shared object:
// MIDI files routed with programs and parameters set from the command line, and chunks of
// every size, read back from the bank the host saves afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/MidiFile.h"
#include "fxfile/PresetFile.h"
#include "tests/host/HostFixture.h"

namespace velgate::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Message = std::vector<int>;  // status and data bytes

// The program record as chunks hold it: little-endian, at fixed offsets.
constexpr std::size_t kRecordSize = 34912;
constexpr std::size_t kBankSize = 10 * kRecordSize;
// One bit per output in rows of 16 bytes, one row per input: 128 rows fill bytes 48 to 2095, and
// kThru follows directly at 2096.
constexpr std::size_t kRoutes = 48;
constexpr std::size_t kThru = 2096;
constexpr std::size_t kPresetChange = 2106;
constexpr std::size_t kLabels = 2107;
constexpr std::size_t kHighlight = 2108;
// One 16-bit mask per cell, 256 bytes per input. The 128 rows end at 2138 + 32768 = 34906; two
// bytes stay unused so that the four-byte selected cell starts at 34908, a multiple of four, and
// ends the record at 34912.
constexpr std::size_t kMasks = 2138;
constexpr std::size_t kSelectedCell = 34908;

// Builds a record byte by byte instead of through the plug-in's own struct, so the tests also pin
// the layout. The setters return the object to allow chaining, and none checks its range.
struct Program {
  Bytes bytes = Bytes(kRecordSize, 0);

  // The bytes start as zeros, so the name needs no terminator of its own, but it has to end before
  // the routes at byte 48. Every controller is routed to itself and no cell is selected.
  explicit Program(const std::string& name) {
    std::memcpy(bytes.data(), name.c_str(), name.size());
    for (int r = 0; r < 128; ++r) route(r, r);
    selected(-1);
  }
  // For route(7, 10) the byte is 48 + 16 * 7 + 1 = 161 and the bit is 2, value 0x04. Other outputs
  // in that byte keep their state.
  Program& route(int in, int out, bool on = true) {
    std::uint8_t& byte = bytes[kRoutes + 16 * static_cast<std::size_t>(in) + static_cast<std::size_t>(out / 8)];
    const auto bit = static_cast<std::uint8_t>(1u << (out % 8));  // little-endian words: bit c is bit c % 8 of byte c / 8
    byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
    return *this;
  }
  // The low byte comes first: mask(7, 11, 0x0005) writes 05 at 2138 + 1792 + 22 = 3952 and 00
  // behind it.
  Program& mask(int in, int out, std::uint16_t channels) {
    const std::size_t at = kMasks + 256 * static_cast<std::size_t>(in) + 2 * static_cast<std::size_t>(out);
    bytes[at] = static_cast<std::uint8_t>(channels);
    bytes[at + 1] = static_cast<std::uint8_t>(channels >> 8);
    return *this;
  }
  Program& set(std::size_t offset, std::uint8_t value) {
    bytes[offset] = value;
    return *this;
  }
  Program& selected(std::int32_t cell) {
    // The cast to unsigned comes before the shift, so -1 becomes four bytes of 0xFF.
    for (int i = 0; i < 4; ++i) bytes[kSelectedCell + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(cell) >> (8 * i));
    return *this;
  }
};

Bytes bankOf(const std::vector<Program>& programs) {
  Bytes bank;
  for (const Program& p : programs) bank.insert(bank.end(), p.bytes.begin(), p.bytes.end());
  return bank;
}

// What a fresh instance holds.
std::vector<Program> freshPrograms() {
  std::vector<Program> programs;
  // The names run from "01 - empty preset" to "10 - empty preset". They are part of the byte
  // comparison, because a bank loaded from shorter records keeps the rest of each fresh program.
  for (int i = 0; i < 10; ++i) programs.emplace_back((i < 9 ? "0" : "") + std::to_string(i + 1) + " - empty preset");
  return programs;
}

// A program unlike both the fresh ones and the base bank's in every field.
Program newProgram(int i) {
  Program p("New " + std::to_string(i));
  // Each input moves to the next output, and input 127 wraps round to 0.
  for (int r = 0; r < 128; ++r) p.route(r, r, false).route(r, (r + 1) % 128);
  for (int r = 0; r < 128; ++r) {
    for (int c = 0; c < 128; ++c) p.mask(r, c, 0x0003);
  }
  return p.set(kThru, 1).set(kPresetChange, 0).set(kLabels, 0).set(kHighlight, 0).selected(5);
}

// A failed write is reported but the path is still returned, so the test goes on to the host run
// with it.
std::string writeChunkFile(const std::string& path, bool bank, const Bytes& chunk) {
  PresetFile preset;
  preset.type = bank ? PresetType::BankChunk : PresetType::ProgramChunk;
  preset.formatVersion = bank ? 2 : 1;
  preset.fxId = preset_format::fourCC("VGR2");
  preset.fxVersion = 1;
  preset.count = bank ? 10 : 6;
  preset.programName = "test";
  preset.chunk = chunk;
  std::string error;
  EXPECT_TRUE(writePresetFile(path, preset, error)) << error;
  return path;
}

// The byte offset where two banks first differ, or -1.
long firstDifference(const Bytes& a, const Bytes& b) {
  // Banks of unequal length give the shorter length without a look at their bytes, so they never
  // count as equal.
  if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

// Messages ten ticks apart (about two blocks at the host's defaults), in one format 0 track.
std::string writeMidi(const std::string& path, const std::vector<Message>& messages) {
  MidiFile file;
  file.format = 0;
  MidiTrack track;
  std::uint32_t tick = 0;
  for (const Message& m : messages) {
    MidiEvent event;
    event.tick = tick;
    tick += 10;
    event.status = static_cast<std::uint8_t>(m[0]);
    for (std::size_t i = 1; i < m.size(); ++i) event.data.push_back(static_cast<std::uint8_t>(m[i]));
    track.events.push_back(event);
  }
  // The track lasts ten ticks beyond the last message, so seven messages at ticks 0 to 60 end at
  // 70.
  track.endTick = tick;
  file.tracks.push_back(track);
  std::string error;
  EXPECT_TRUE(file.write(path, error)) << error;
  return path;
}

// Ticks and events that are not channel messages are dropped, so the cases compare content and
// order but not timing.
std::vector<Message> channelMessagesOf(const std::string& path) {
  const MidiReadResult read = MidiFile::read(path);
  EXPECT_TRUE(read.ok) << read.error;
  std::vector<Message> out;
  for (const MidiTrack& track : read.file.tracks) {
    for (const MidiEvent& e : track.events) {
      if (!e.isChannel()) continue;
      Message m = {e.status};
      m.insert(m.end(), e.data.begin(), e.data.end());
      out.push_back(m);
    }
  }
  return out;
}

TEST(HostEngine, RoutesThroughTheBinaryInterface) {
  const std::string folder = scratchFolder("engine-routing");
  Program fanOut("Fan-out");
  // Output 10 has mask 0 and keeps the incoming channel, status 0xB2. Mask 0x0005 has bits 0 and 2
  // set, so output 11 is sent twice, as 0xB0 and 0xB2.
  fanOut.route(7, 7, false).route(7, 10).route(7, 11).mask(7, 11, 0x0005);
  const std::string fanOutFile = writeChunkFile(folder + "/fan-out.fxp", false, fanOut.bytes);
  std::vector<Message> notes257;
  // Every pair of channel and note is different: 128 notes on 0x90, 128 on 0x91 and one on 0x92. A
  // note dropped as a repeat would otherwise blur the limit of 256.
  for (int i = 0; i < 257; ++i) notes257.push_back({0x90 | (i / 128), i % 128, 100});
  const std::vector<Message> notes256(notes257.begin(), notes257.end() - 1);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<Message> in;
    std::vector<Message> out;
    int programAfter = 0;
  };
  // Parameters are applied in the order given. In the clear cases 0=1 restores the identity
  // routing; a second 1=1 without a release changes nothing, so the controller passes, while 1=0
  // in between lets clear act again and nothing comes out. In the program change case thru is on
  // in program 0 only, so after the switch note 62 is dropped but the release of held note 60
  // still comes out.
  const std::vector<Case> cases = {
      {"fan-out in output order", {"--program", fanOutFile}, {{0xB2, 7, 100}}, {{0xB2, 10, 100}, {0xB0, 11, 100}, {0xB2, 11, 100}}},
      {"thru off: only controllers pass",
       {},
       {{0x90, 60, 100}, {0xE0, 0, 64}, {0xD0, 5}, {0xA0, 60, 5}, {0xB3, 7, 1}, {0x80, 60, 0}, {0xC0, 3}},
       {{0xB3, 7, 1}}},
      {"thru on: a held note passes once, its note-off once as 0x80",
       {"--param", "2=1"},
       {{0x90, 60, 100}, {0x90, 60, 100}, {0x90, 60, 0}, {0x80, 60, 64}, {0xE1, 0, 64}, {0xC0, 3}},
       {{0x90, 60, 100}, {0x80, 60, 0}, {0xE1, 0, 64}, {0xC0, 3}}},
      {"the 257th held note is dropped", {"--param", "2=1"}, notes257, notes256},
      {"a program change switches, the release follows, 12 is consumed",
       {"--param", "2=1", "--param", "3=1"},
       {{0x90, 60, 100}, {0xC1, 1}, {0x90, 62, 100}, {0xC0, 12}, {0xB0, 1, 2}},
       {{0x90, 60, 100}, {0x80, 60, 0}, {0xB0, 1, 2}},
       1},
      {"clear acts on the change to on only",
       {"--param", "1=1", "--param", "0=1", "--param", "1=1"},
       {{0xB0, 7, 1}},
       {{0xB0, 7, 1}}},
      {"clear acts again after it was released", {"--param", "1=1", "--param", "0=1", "--param", "1=0", "--param", "1=1"}, {{0xB0, 7, 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"route", VELGATE_PLUGIN_PATH, "--in", writeMidi(folder + "/in.mid", c.in), "--out",
                                     folder + "/out.mid", "--save-bank", folder + "/after.fxb"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const HostRun run = runHostOnDisplay(args);
    // The cases share their file names, so a failed run has to stop the test: the files read next
    // could still be those of the case before.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(channelMessagesOf(folder + "/out.mid"), c.out);
    const PresetReadResult after = readPresetFile(folder + "/after.fxb");
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(after.preset.currentProgram, c.programAfter);
  }
}

// Earlier versions' records are prefixes of today's; a chunk of ten of them (and the rest).
Bytes oldBank(std::size_t recordSize, std::size_t total) {
  // The old records lie back to back at their own size, so ten of them must fit into total. What
  // follows them stays zero.
  Bytes chunk(total, 0);
  for (int i = 0; i < 10; ++i) {
    const Bytes record = newProgram(i).bytes;
    std::copy_n(record.begin(), recordSize, chunk.begin() + static_cast<std::ptrdiff_t>(recordSize * static_cast<std::size_t>(i)));
  }
  return chunk;
}

// The bank after taking n bytes of each record from the chunk.
Bytes takePrefixes(Bytes bank, const Bytes& chunk, std::size_t n) {
  // The source advances by n and the target by kRecordSize. Bytes from n onwards in each record
  // keep what the given bank held.
  for (std::size_t i = 0; i < 10; ++i) std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(n * i), n, bank.begin() + static_cast<std::ptrdiff_t>(kRecordSize * i));
  return bank;
}

TEST(HostEngine, ReadsChunksOfEverySizeThroughTheBinaryInterface) {
  const std::string folder = scratchFolder("engine-chunks");
  const Bytes fresh = bankOf(freshPrograms());

  // Program chunks go into program 3 of a bank whose every field differs from the new one's.
  std::vector<Program> basePrograms;
  // These records keep the identity routing and thru off, where newProgram shifts the routes and
  // turns thru on. A byte wrongly taken or wrongly left therefore shows.
  for (int i = 0; i < 10; ++i) {
    Program p("Base " + std::to_string(i));
    for (int r = 0; r < 128; ++r) {
      for (int c = 0; c < 128; ++c) p.mask(r, c, 0x0005);
    }
    basePrograms.push_back(p.set(kPresetChange, 1).set(kLabels, 1).set(kHighlight, 1).selected(77));
  }
  const Bytes base = bankOf(basePrograms);
  const std::string baseFile = writeChunkFile(folder + "/base.fxb", true, base);
  const Bytes three = newProgram(3).bytes;
  const auto intoThree = [&](std::size_t n) {
    Bytes bank = base;
    std::copy_n(three.begin(), std::min(n, kRecordSize), bank.begin() + 3 * kRecordSize);
    return bank;
  };
  const auto prefixOfThree = [&](std::size_t n) { return Bytes(three.begin(), three.begin() + static_cast<std::ptrdiff_t>(n)); };
  Bytes longerProgram = three;
  longerProgram.push_back(0xAA);

  // The bank of 269860 bytes carries one 32-byte block for bytes 2106 to 2137 of every program.
  Bytes bank269860 = oldBank(2108, 269860);
  // The block starts right behind the ten records, at 10 * 2108 = 21080. Its first three bytes
  // stand for preset change, labels and highlight; the 1s differ from the 0s in the records, which
  // shows which source won.
  bank269860[21080] = 1;
  bank269860[21081] = 0;
  bank269860[21082] = 1;
  Bytes expected269860 = takePrefixes(fresh, bank269860, 2108);
  // This must come after takePrefixes, since bytes 2106 and 2107 are in both the records and the
  // block, and the block's values are the ones expected.
  for (std::size_t i = 0; i < 10; ++i) std::copy_n(bank269860.begin() + 21080, 32, expected269860.begin() + static_cast<std::ptrdiff_t>(kRecordSize * i + 2106));
  std::vector<Program> newPrograms;
  for (int i = 0; i < 10; ++i) newPrograms.push_back(newProgram(i));
  Bytes longerBank = bankOf(newPrograms);
  // Copied before the extra byte is added, as the plug-in is expected to take the ten records and
  // ignore what follows.
  const Bytes newBank = longerBank;
  longerBank.push_back(0xAA);

  struct Case {
    const char* name;
    bool bank;
    Bytes chunk;
    Bytes expected;  // the plug-in's bank afterwards; empty when the chunk is refused
  };
  // The short sizes cut through fields. 222 bytes hold the routes of inputs 0 to 9 and, with 14
  // bytes left, outputs 0 to 111 of input 10; 2140 bytes reach just past the first mask.
  const std::vector<Case> cases = {
      {"program of 2108 bytes", false, prefixOfThree(2108), intoThree(2108)},
      {"program of 2140 bytes", false, prefixOfThree(2140), intoThree(2140)},
      {"program of 222 bytes", false, prefixOfThree(222), intoThree(222)},
      {"program of a newer version", false, longerProgram, intoThree(kRecordSize)},
      {"program of 1000 bytes", false, Bytes(1000, 0), {}},
      {"bank of 269860 bytes", true, bank269860, expected269860},
      {"bank of 273920 bytes", true, oldBank(2140, 273920), takePrefixes(fresh, oldBank(2140, 273920), 2140)},
      {"bank of 28416 bytes", true, oldBank(222, 28416), takePrefixes(fresh, oldBank(222, 28416), 222)},
      {"bank of a newer version", true, longerBank, newBank},
      {"bank of 1000 bytes", true, Bytes(1000, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = writeChunkFile(folder + (c.bank ? "/chunk.fxb" : "/chunk.fxp"), c.bank, c.chunk);
    std::vector<std::string> args = {"preset", VELGATE_PLUGIN_PATH, "--save-bank", folder + "/after.fxb"};
    // The base bank has to be loaded before program 3 is chosen and filled, so that the other nine
    // programs can be checked for staying untouched.
    const std::vector<std::string> load = c.bank ? std::vector<std::string>{"--bank", file}
                                                 : std::vector<std::string>{"--bank", baseFile, "--set-program", "3", "--program", file};
    args.insert(args.end(), load.begin(), load.end());
    const HostRun run = runHostOnDisplay(args);
    if (c.expected.empty()) {
      EXPECT_EQ(run.exitCode, 4);
      EXPECT_TRUE(contains(run.err, "the plug-in refused the")) << run.err;
      // A refused chunk is judged by exit code and message alone; after.fxb may be left from an
      // earlier case.
      continue;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const PresetReadResult after = readPresetFile(folder + "/after.fxb");
    ASSERT_TRUE(after.ok) << after.error;
    // Comparing through the offset makes a failure print one number instead of two banks of 349120
    // bytes.
    EXPECT_EQ(firstDifference(after.preset.chunk, c.expected), -1);
  }
}

}  // namespace
}  // namespace velgate::testing
