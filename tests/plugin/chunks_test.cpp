// Bank and program chunks: round trips, every size this version reads (its own, the three
// earlier ones and larger ones in part), refusals, and the checks on what a chunk brings.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/plugin/EngineHost.h"

namespace {

// Drives getChunk and setChunk on a real plug-in and compares the program records byte by byte
// with what a chunk should have brought. Scramble gives the live records known bytes, Chunk builds
// input that differs, and Live reads the result back, so a byte wrongly overwritten shows up as
// surely as one not loaded. The fixture swaps the message function for a recorder and opens the
// editor, which makes warnings and refreshes visible to the tests. Several tests spell out record
// offsets such as 48, 2096 and 2106, so they depend on the exact layout of VSTPluginProgram.
constexpr std::size_t kRecord = sizeof(VSTPluginProgram);

// Records what the plug-in shows the user instead of showing it.
struct Messages {
  // The recorder is installed as a plain function pointer and has no object to write to, hence the
  // static list. It outlives a single test, so SetUp empties it.
  static std::vector<std::string>& Shown() {
    static std::vector<std::string> shown;
    return shown;
  }
  // Title and message are joined with a bar, so one string comparison checks both.
  static void Record(const char* message, const char* title) {
    Shown().push_back(std::string(title) + "|" + message);
  }
};

class Chunks : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // An ASSERT that fails in the base SetUp only returns from that method, so the failure must be
    // checked here before the plug-in is used.
    if (HasFatalFailure()) return;
    Messages::Shown().clear();
    // Keep the current function before replacing it: it is shared beyond this fixture's plug-in,
    // and TearDown puts it back for the tests that follow.
    saved = VSTPluginProgramBank::showMessage;
    VSTPluginProgramBank::showMessage = &Messages::Record;
    // The engine posts notifications once it believes the editor is open; the refresh checks below
    // rely on that.
    OpenEditor();
  }
  void TearDown() override { VSTPluginProgramBank::showMessage = saved; }

  // Copies the chunk out of the plug-in's memory, so the result stays valid whatever the plug-in
  // does with its buffer later.
  std::vector<unsigned char> Bank() {
    void* data = nullptr;
    const VstInt32 size = plugin->getChunk(&data, false);
    const auto* bytes = static_cast<const unsigned char*>(data);
    return {bytes, bytes + size};
  }
  // Reads the ten records straight from memory, without getChunk, so that loads can be checked
  // independently of saving.
  std::vector<unsigned char> Live() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(plugin->programs.data());
    return {bytes, bytes + kBankChunkSize};
  }

  // Gives every program distinct contents, so that any byte a load should keep is noticed.
  void Scramble() {
    for (int i = 0; i < 10; ++i) {
      auto* bytes = reinterpret_cast<unsigned char*>(&plugin->Program(i));
      // The step of 7 per program keeps the same byte different in all ten records: byte 0 is 1 in
      // program 0, 8 in program 1 and 64 in program 9.
      for (std::size_t b = 0; b < kRecord; ++b) bytes[b] = static_cast<unsigned char>(b * 13 + i * 7 + 1);
      // Name and cell are made valid again after the fill, since a load corrects an unterminated
      // name or a cell out of range and the byte comparisons would then fail.
      std::snprintf(plugin->Program(i).name, kProgramNameSize, "live %d", i);
      plugin->Program(i).selectedCell = 100 + i;
    }
  }

  // A chunk of `records` records of `length` bytes each, its bytes unlike the live ones.
  static std::vector<unsigned char> Chunk(std::size_t size, std::size_t length, int records) {
    std::vector<unsigned char> chunk(size);
    for (std::size_t b = 0; b < size; ++b) chunk[b] = static_cast<unsigned char>(b * 31 + 5);
    for (int i = 0; i < records; ++i) {
      unsigned char* const record = chunk.data() + length * i;
      std::snprintf(reinterpret_cast<char*>(record), kProgramNameSize, "chunk %d", i);
      // Shorter records end before selectedCell, so writing it would spill into a later record or
      // past the buffer.
      if (length >= kRecord) {
        const std::int32_t cell = 2000 + i;
        // Copied bytewise because a record inside a byte buffer need not be aligned for an int32.
        std::memcpy(record + offsetof(VSTPluginProgram, selectedCell), &cell, sizeof cell);
      }
    }
    return chunk;
  }

  VSTPluginProgramBank::MessageFunction saved = nullptr;
};

TEST_F(Chunks, BankRoundTripRestoresEveryProgramByteForByte) {
  Scramble();
  const std::vector<unsigned char> saved = Bank();
  ASSERT_EQ(saved, Live());
  // A fresh instance takes it whole.
  int status = 0;
  // Loading into a second instance proves that the bytes come from the chunk; the first one
  // already holds them.
  VSTPlugin other(&EngineHost::Callback, status);
  EXPECT_EQ(other.setChunk(const_cast<unsigned char*>(saved.data()), kBankChunkSize, false), 1);
  EXPECT_EQ(std::memcmp(other.programs.data(), saved.data(), kBankChunkSize), 0);
  EXPECT_TRUE(Messages::Shown().empty());
}

TEST_F(Chunks, ProgramRoundTripUsesTheCurrentProgram) {
  Scramble();
  plugin->setProgram(6);
  void* data = nullptr;
  ASSERT_EQ(plugin->getChunk(&data, true), kProgramChunkSize);
  // Copy the chunk before switching programs and loading, so the comparison does not rest on the
  // plug-in's own buffer.
  const std::vector<unsigned char> program(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + kRecord);
  EXPECT_EQ(std::memcmp(program.data(), &plugin->Program(6), kRecord), 0);
  plugin->setProgram(1);
  ASSERT_EQ(plugin->setChunk(const_cast<unsigned char*>(program.data()), kProgramChunkSize, true), 1);
  EXPECT_EQ(std::memcmp(&plugin->Program(1), program.data(), kRecord), 0);
  // The load fills the program that is current, here 1, and does not switch back to 6, where the
  // bytes came from.
  EXPECT_EQ(plugin->getProgram(), 1);
}

TEST_F(Chunks, GetChunkHandsOutASnapshot) {
  void* data = nullptr;
  plugin->getChunk(&data, false);
  EXPECT_NE(data, static_cast<void*>(plugin->programs.data()));
  plugin->Program(0).name[0] = 'Q';
  EXPECT_NE(static_cast<char*>(data)[0], 'Q') << "later edits do not reach a chunk already handed out";
  EXPECT_EQ(plugin->getChunk(nullptr, false), 0);
}

// Every size this version reads, with where each record's bytes go.
TEST_F(Chunks, EverySizeThisVersionReadsTakesExactlyItsBytes) {
  // One run of bytes taken from the chunk. Record byte b of program i comes from chunkOffset +
  // stride * i + b, so a stride of 0 gives every program the same source bytes.
  struct Copy {
    std::size_t chunkOffset;  // of the first record, then one `stride` further per program
    std::size_t stride;
    std::size_t from;  // record bytes [from, to) of every program that is loaded
    std::size_t to;
  };
  struct Case {
    bool program;
    long size;
    std::size_t recordLength;
    std::vector<Copy> copies;
    const char* message;
  };
  // In the bank of 28416 bytes program 3 takes chunk bytes 666 to 887. The bank of 269860 needs
  // two copies: the records of 2108 bytes end at 21080, and the 32 bytes from there go to record
  // bytes 2106 to 2137 of all ten programs. The offset is 21080 - 2106 because b itself starts at
  // 2106.
  const Case cases[] = {
      {false, 349120, kRecord, {{0, kRecord, 0, kRecord}}, nullptr},
      {false, 349121, kRecord, {{0, kRecord, 0, kRecord}}, "Failed to load bank"},
      {false, 400000, kRecord, {{0, kRecord, 0, kRecord}}, "Failed to load bank"},
      {false, 273920, 2140, {{0, 2140, 0, 2140}}, nullptr},
      {false, 28416, 222, {{0, 222, 0, 222}}, nullptr},
      {false, 269860, 2108, {{0, 2108, 0, 2108}, {21080 - 2106, 0, 2106, 2138}}, nullptr},
      {true, 34912, kRecord, {{0, 0, 0, kRecord}}, nullptr},
      {true, 34913, kRecord, {{0, 0, 0, kRecord}}, "Failed to load program"},
      {true, 2140, 2140, {{0, 0, 0, 2140}}, nullptr},
      {true, 2108, 2108, {{0, 0, 0, 2108}}, nullptr},
      {true, 222, 222, {{0, 0, 0, 222}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.program ? "program " : "bank ") << c.size);
    // Scrambled anew for each size, so bytes loaded by the previous case cannot pass for bytes
    // kept.
    Scramble();
    plugin->setProgram(3);
    Messages::Shown().clear();
    // Cleared after setProgram, so that only notifications from the load itself are counted.
    editor->notifications.clear();
    std::vector<unsigned char> chunk = Chunk(c.size, c.recordLength, c.program ? 1 : 10);
    // Start from the live bytes and overlay what the chunk brings; whatever no copy covers is
    // thereby expected to stay.
    std::vector<unsigned char> expected = Live();
    for (int i = 0; i < 10; ++i) {
      if (c.program && i != 3) continue;
      // The order of the copies counts: in the 269860 bank the second overwrites bytes 2106 and
      // 2107 that the first took from the record.
      for (const Copy& copy : c.copies) {
        const std::size_t source = copy.chunkOffset + copy.stride * (c.program ? 0 : i);
        for (std::size_t b = copy.from; b < copy.to; ++b) expected[kRecord * i + b] = chunk[source + b];
      }
    }
    EXPECT_EQ(plugin->setChunk(chunk.data(), static_cast<VstInt32>(c.size), c.program), 1);
    EXPECT_TRUE(Live() == expected);
    EXPECT_EQ(plugin->getProgram(), 3);
    EXPECT_EQ(editor->notifications, std::vector<int>{-1}) << "the load refreshes the editor";
    if (c.message == nullptr) {
      EXPECT_TRUE(Messages::Shown().empty());
    } else {
      ASSERT_EQ(Messages::Shown().size(), 1u);
      EXPECT_EQ(Messages::Shown()[0], std::string("Velgate-Router|") + c.message +
                                          "\n(Reason: Saved with newer version\nThis version = 2.00\n"
                                          "Some settings will be lost !)");
    }
  }
}

TEST_F(Chunks, EveryOtherSizeIsRefusedAndChangesNothing) {
  Scramble();
  plugin->setProgram(2);
  editor->notifications.clear();
  const std::vector<unsigned char> before = Live();
  // As large as a whole bank, so each size claimed below stays within the buffer even if the
  // plug-in did read it.
  std::vector<unsigned char> chunk = Chunk(349120, kRecord, 10);
  struct Case {
    bool program;
    VstInt32 size;
  };
  // Besides near misses by one byte and negative sizes, this holds sizes that are valid for the
  // other kind: 34912 as a bank and 28416 as a program.
  const Case cases[] = {
      {false, 1000},  {true, 1000},   {false, 0},      {true, 0},      {false, -1},     {true, -34912},
      {false, 349119}, {true, 34911}, {false, 269859}, {false, 269861}, {false, 273919}, {false, 28417},
      {true, 2107},   {true, 2141},   {true, 223},     {false, 34912}, {true, 28416},   {false, INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.program ? "program " : "bank ") << c.size);
    EXPECT_EQ(plugin->setChunk(chunk.data(), c.size, c.program), 0);
    EXPECT_TRUE(Live() == before);
  }
  EXPECT_EQ(plugin->setChunk(nullptr, kBankChunkSize, false), 0);
  EXPECT_EQ(plugin->setChunk(nullptr, kProgramChunkSize, true), 0);
  // setChunk uses the current program, so an index outside 0 to 9 can only be tried on the bank
  // directly.
  EXPECT_EQ(plugin->programs.readProgram(chunk.data(), kProgramChunkSize, 10), 0);
  EXPECT_EQ(plugin->programs.readProgram(chunk.data(), kProgramChunkSize, -1), 0);
  EXPECT_TRUE(Live() == before);
  EXPECT_TRUE(editor->notifications.empty()) << "a refused chunk does not refresh the editor";
  EXPECT_EQ(plugin->getProgram(), 2);
  EXPECT_TRUE(Messages::Shown().empty());
}

TEST_F(Chunks, OldProgramOf2108BytesReplacesItsPrefixOnly) {
  plugin->setParameter(4, 1.0f);  // labels on in every program
  plugin->setParameter(5, 1.0f);
  VSTPluginProgram& target = plugin->Program(3);
  target.channelMasks[0][0] = 0x1234;
  target.channelMasks[9][9] = 0x4321;
  target.selectedCell = 77;
  plugin->setProgram(3);
  std::vector<unsigned char> chunk(2108, 0);
  std::strcpy(reinterpret_cast<char*>(chunk.data()), "old one");
  chunk[48] = 0x0F;     // row 0 routes outputs 0 to 3
  chunk[2096] = 1;      // thru
  chunk[2106] = 1;      // presetChange
  chunk[2107] = 0;      // labels
  ASSERT_EQ(plugin->setChunk(chunk.data(), 2108, true), 1);
  EXPECT_STREQ(target.name, "old one");
  EXPECT_EQ(target.routes[0][0], 0x0Fu);
  // The zero comes from the chunk, which clears every row except the one set above.
  EXPECT_EQ(target.routes[1][0], 0u);
  EXPECT_EQ(target.thru, 1);
  EXPECT_EQ(target.presetChange, 1);
  EXPECT_EQ(target.labels, 0);
  // highlight sits at byte 2108, the first one past the chunk, so it keeps the value set by
  // parameter 5.
  EXPECT_EQ(target.highlight, 1);
  EXPECT_EQ(target.channelMasks[0][0], 0x1234);
  EXPECT_EQ(target.channelMasks[9][9], 0x4321);
  EXPECT_EQ(target.selectedCell, 77);
  for (const int other : {0, 2, 4, 9}) {
    EXPECT_EQ(plugin->Program(other).presetChange, 0) << other;
    EXPECT_EQ(plugin->Program(other).labels, 1) << other;
  }
}

TEST_F(Chunks, OldBankOf269860BytesTakesItsOptionsFromTheSharedBlock) {
  std::vector<unsigned char> chunk = Chunk(269860, 2108, 10);
  for (int i = 0; i < 10; ++i) {
    chunk[2108 * i + 2106] = 0;  // what each record holds is overridden by the block
    chunk[2108 * i + 2107] = 1;
  }
  // These three bytes land on presetChange, labels and highlight of every program. The first two
  // are the opposite of what the records hold, so the result shows which source won.
  chunk[21080] = 1;
  chunk[21081] = 0;
  chunk[21082] = 1;
  ASSERT_EQ(plugin->setChunk(chunk.data(), 269860, false), 1);
  for (int i = 0; i < 10; ++i) {
    const VSTPluginProgram& program = plugin->Program(i);
    EXPECT_EQ(program.presetChange, 1) << i;
    EXPECT_EQ(program.labels, 0) << i;
    EXPECT_EQ(program.highlight, 1) << i;
    EXPECT_EQ(std::string(program.name), "chunk " + std::to_string(i));
  }
}

TEST_F(Chunks, OldBankOf28416BytesReplacesNamesAndFirstRowsOnly) {
  // Switches presetChange on beforehand; it lies beyond byte 222 and must survive the load.
  plugin->setParameter(3, 1.0f);
  plugin->Program(8).channelMasks[2][3] = 5;
  plugin->Program(8).selectedCell = 2 * 128 + 3;
  plugin->Program(8).thru = 1;
  std::vector<unsigned char> chunk(28416, 0);
  for (int i = 0; i < 10; ++i) std::snprintf(reinterpret_cast<char*>(&chunk[222 * i]), 48, "small %d", i);
  ASSERT_EQ(plugin->setChunk(chunk.data(), 28416, false), 1);
  // Program 8 reads chunk bytes 1776 to 1997, so a wrong stride between records would show in its
  // name.
  const VSTPluginProgram& program = plugin->Program(8);
  EXPECT_STREQ(program.name, "small 8");
  EXPECT_EQ(program.routes[0][0], 0u) << "row 0 came from the chunk";
  EXPECT_EQ(program.routes[10][0], 0u) << "row 10 ends at byte 224; its first words did";
  EXPECT_EQ(program.routes[11][0], 1u << 11) << "row 11 is beyond the 222 bytes";
  EXPECT_EQ(program.channelMasks[2][3], 5);
  EXPECT_EQ(program.selectedCell, 2 * 128 + 3);
  EXPECT_EQ(program.thru, 1);
  EXPECT_EQ(program.presetChange, 1);
}

TEST_F(Chunks, OldRecordCutInsideARoutingWordKeepsTheWordsOtherBytes) {
  // Byte 222 falls inside word 3 of row 10 (bytes 48 + 160 + 12 to 48 + 160 + 15).
  VSTPluginProgram& program = plugin->Program(0);
  program.routes[10][3] = 0xAABBCCDD;
  std::vector<unsigned char> chunk(222, 0x11);
  chunk[0] = 0;
  ASSERT_EQ(plugin->setChunk(chunk.data(), 222, true), 1);
  // The chunk supplies bytes 220 and 221, the low half of the word in little-endian order, and the
  // high half 0xAABB remains.
  EXPECT_EQ(program.routes[10][3], 0xAABB1111u);
  EXPECT_EQ(program.routes[10][2], 0x11111111u);
}

TEST_F(Chunks, NamesAndSelectedCellsAreCheckedOnTheWayIn) {
  struct Case {
    std::int32_t cell;
    std::int32_t taken;
  };
  // Valid cells run from 0 to 128 * 128 - 1 = 16383, with -1 also accepted; anything else becomes
  // -1. Ten programs share eight cases, so programs 8 and 9 repeat the first two.
  const Case cells[] = {{-1, -1}, {0, 0}, {16383, 16383}, {16384, -1}, {-2, -1}, {INT_MIN, -1}, {INT_MAX, -1}, {127 * 128, 127 * 128}};
  std::vector<unsigned char> bank(kBankChunkSize, 'x');  // no name is terminated
  for (int i = 0; i < 10; ++i) {
    const std::int32_t cell = cells[i % 8].cell;
    std::memcpy(&bank[kRecord * i + offsetof(VSTPluginProgram, selectedCell)], &cell, sizeof cell);
  }
  ASSERT_EQ(plugin->setChunk(bank.data(), kBankChunkSize, false), 1);
  for (int i = 0; i < 10; ++i) {
    const VSTPluginProgram& program = plugin->Program(i);
    // The last of the 48 name bytes is turned into the terminator, which leaves 47 characters.
    EXPECT_EQ(std::string(program.name), std::string(47, 'x'));
    EXPECT_EQ(program.selectedCell, cells[i % 8].taken) << cells[i % 8].cell;
    EXPECT_EQ(program.thru, 'x') << "everything else is taken as it came";
  }
  // The same for each kind of program chunk, and a name terminated early stays as it is.
  for (const long size : {222L, 2108L, 2140L, 34912L, 34913L}) {
    std::vector<unsigned char> chunk(size, 'y');
    ASSERT_EQ(plugin->setChunk(chunk.data(), static_cast<VstInt32>(size), true), 1);
    EXPECT_EQ(std::string(plugin->Program(0).name), std::string(47, 'y')) << size;
    EXPECT_EQ(plugin->Program(0).name[47], 0);
  }
  std::vector<unsigned char> chunk(kRecord, 0);
  std::memcpy(chunk.data(), "short\0zzzz", 10);
  // Fills the rest of the name up to byte 47 with non-zero bytes. Since the name already ends at
  // byte 5, the load must leave even the last byte alone.
  std::memset(chunk.data() + 10, 'z', 38);
  const std::int32_t cell = 5;
  std::memcpy(&chunk[offsetof(VSTPluginProgram, selectedCell)], &cell, sizeof cell);
  ASSERT_EQ(plugin->setChunk(chunk.data(), kProgramChunkSize, true), 1);
  EXPECT_EQ(std::memcmp(plugin->Program(0).name, chunk.data(), 48), 0);
  EXPECT_EQ(plugin->Program(0).selectedCell, 5);
}

TEST_F(Chunks, LoadingAProgramWithoutThruReleasesHeldNotes) {
  SetThru(true);
  Block({{0x90, 60, 100}});
  std::vector<unsigned char> chunk = Chunk(kRecord, kRecord, 1);
  // Chunk's fill pattern would leave 213 at this offset, which counts as thru being on.
  chunk[offsetof(VSTPluginProgram, thru)] = 0;
  ASSERT_EQ(plugin->setChunk(chunk.data(), kProgramChunkSize, true), 1);
  // Loading only raises a request; the note-off itself goes out from a later block.
  EXPECT_TRUE(plugin->releaseRequested.load());
  // The output of this block is not looked at; the note-off is expected from the one after it.
  Block();
  EXPECT_EQ(Block(), (std::vector<Midi>{{0x80, 60, 0}}));
}

}  // namespace
