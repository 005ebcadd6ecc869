// Value maps in the engine: the transfer function against an exact reference and its
// symmetries, maps on the routing path (fan-out, drop, switch sides), the editor's calls,
// copy, paste, clear and reset, and the map section of the chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/ValueMapSection.h"
#include "plugin/ValueMapTransfer.h"
#include "tests/plugin/EngineHost.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/ValueMapCases.h"

namespace {

using velgate::testing::Map;
using velgate::testing::ReferenceValue;

constexpr int kCell7 = 7 * 128 + 7;

// Every map of a grid of ranges (both directions, partial, single values) and every curve.
std::vector<ValueMap> MapGrid() {
  const int ends[] = {0, 1, 20, 63, 64, 100, 126, 127};
  std::vector<ValueMap> maps;
  for (const int inLow : ends) {
    for (const int inHigh : ends) {
      if (inHigh < inLow) continue;
      for (const auto& [outLow, outHigh] : {std::pair{0, 127}, std::pair{127, 0}, std::pair{26, 102}, std::pair{5, 5},
                                            std::pair{100, 20}, std::pair{0, 1}}) {
        for (int curve = -ValueMap::kMaxCurve; curve <= ValueMap::kMaxCurve; ++curve) {
          maps.push_back(Map(inLow, inHigh, outLow, outHigh, curve));
          maps.push_back(Map(inLow, inHigh, outLow, outHigh, curve, true));
        }
        maps.push_back(Map(inLow, inHigh, outLow, outHigh, 0, false, true));
      }
    }
  }
  return maps;
}

std::string Named(const ValueMap& map) {
  char text[64];
  DescribeValueMap(map, text, sizeof text);
  return text;
}

TEST(ValueMapTransfer, EveryMapOfTheGridMatchesTheReferenceAndItsSymmetries) {
  for (const ValueMap& m : MapGrid()) {
    SCOPED_TRACE(Named(m));
    ASSERT_TRUE(m.IsValid());
    ASSERT_EQ(ValueMap::Unpack(m.Pack()), m);
    ValueMap mirrored = m;
    mirrored.curve = static_cast<std::int8_t>(-m.curve);
    const ValueMap inverted = m.Inverted();
    int previous = -1;
    for (int x = 0; x < 128; ++x) {
      const int y = ApplyValueMap(m, x);
      ASSERT_EQ(y, ReferenceValue(m, x)) << "at " << x;
      if (y < 0) continue;
      ASSERT_GE(y, std::min(m.outLow, m.outHigh));
      ASSERT_LE(y, std::max(m.outLow, m.outHigh));
      // Never turns back: rises with the input for outLow < outHigh, falls for outLow > outHigh.
      if (previous >= 0) {
        ASSERT_TRUE(m.outLow <= m.outHigh ? y >= previous : y <= previous) << "at " << x;
      }
      previous = y;
      const int sum = m.outLow + m.outHigh;
      ASSERT_EQ(ApplyValueMap(inverted, x), sum - y) << "inverted, at " << x;
      const int mirror = m.inLow + m.inHigh - x;
      if (!m.switchMode && m.curve != 0 && m.inLow < m.inHigh && mirror >= 0 && mirror < 128) {
        ASSERT_EQ(ApplyValueMap(mirrored, mirror), sum - y) << "mirrored curve, at " << x;
      }
    }
    if (!m.switchMode && m.inLow < m.inHigh) {
      EXPECT_EQ(ApplyValueMap(m, m.inLow), m.outLow);
      EXPECT_EQ(ApplyValueMap(m, m.inHigh), m.outHigh);
    }
  }
}

// The rounding's division is a multiplication by a reciprocal: exact for every dividend any
// map can produce (every span, curve, output span and position).
TEST(ValueMapTransfer, TheReciprocalDivisionIsExactForEveryMap) {
  for (std::uint32_t s = 1; s <= 127; ++s) {
    for (std::uint32_t c = 0; c <= 3; ++c) {
      for (std::uint32_t magnitude = 0; magnitude <= 127; ++magnitude) {
        for (std::uint32_t p = 0; p <= s; ++p) {
          const std::uint64_t n = std::uint64_t{p} * (3 * s * s - c * (s * s - p * p)) * magnitude;
          const std::uint64_t d = 3ull * s * s * s;
          const auto exact = static_cast<int>((2 * n + d) / (2 * d));
          const int fast = value_map_detail::CurvePart(p, s, c, magnitude);
          if (fast != exact) FAIL() << "s " << s << " c " << c << " |d| " << magnitude << " p " << p;
        }
      }
    }
  }
}

// Values worked out by hand, so the reference itself is held to the definition.
TEST(ValueMapTransfer, HandWorkedValues) {
  struct Case {
    ValueMap map;
    int in;
    int out;
  };
  const Case cases[] = {
      {Map(0, 127, 26, 102), 64, 64},       // 26 + 64 * 76 / 127 = 64.30
      {Map(0, 127, 26, 102), 1, 27},        // 26.60
      {Map(0, 127, 127, 0), 0, 127},        // inverted
      {Map(0, 127, 127, 0), 100, 27},
      {Map(0, 127, 0, 127, 3), 64, 16},     // 127 * (64/127)^3 = 16.25
      {Map(0, 127, 0, 127, -3), 63, 111},   // the mirror of 16 at 127 - 63 = 64
      {Map(0, 127, 0, 127, 1), 64, 48},     // 127 * (2/3 t + 1/3 t^3) = 48.08
      {Map(0, 2, 0, 1), 1, 1},              // 0.5 rounds up
      {Map(0, 2, 1, 0), 1, 0},              // and its inversion down: the exact mirror
      {Map(32, 95, 0, 127), 0, 0},          // clamped below
      {Map(32, 95, 0, 127), 127, 127},      // and above
      {Map(32, 95, 0, 127, 0, true), 31, ValueMap::kNoValue},
      {Map(32, 95, 0, 127, 0, true), 96, ValueMap::kNoValue},
      {Map(64, 64, 10, 20), 64, 20},        // a single value: outHigh
      {Map(0, 127, 0, 127, 0, false, true), 63, 0},
      {Map(0, 127, 0, 127, 0, false, true), 64, 127},
      {Map(10, 20, 0, 127, 0, false, true), 15, 127},  // the middle of 10-20 is 15
      {Map(10, 21, 0, 127, 0, false, true), 15, 0},    // of 10-21, 16
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyValueMap(c.map, c.in), c.out) << Named(c.map) << " at " << c.in;
    EXPECT_EQ(ReferenceValue(c.map, c.in), c.out) << Named(c.map) << " at " << c.in << " (reference)";
  }
}

TEST(ValueMapTransfer, IdentityIsNoMapAndInvalidMapsAreTold) {
  EXPECT_EQ(ValueMap::Identity().Pack(), 0u);
  for (int x = 0; x < 128; ++x) EXPECT_EQ(ApplyValueMap(ValueMap::Identity(), x), x);
  EXPECT_FALSE(Map(10, 9, 0, 127).IsValid());
  EXPECT_FALSE(Map(0, 128, 0, 127).IsValid());
  EXPECT_FALSE(Map(0, 127, 0, 127, 4).IsValid());
  EXPECT_FALSE(Map(0, 127, 0, 127, -4).IsValid());
  EXPECT_EQ(Named(Map(0, 63, 0, 127, 2, true)), "0-63 -> 0-127, curve +2, drop");
  EXPECT_EQ(Named(Map(0, 127, 127, 0, 0, false, true)), "0-127 -> 127-0, switch");
}

class ValueMaps : public EngineTest {
 protected:
  std::vector<unsigned char> Chunk(bool program) {
    void* data = nullptr;
    const VstInt32 size = plugin->getChunk(&data, program);
    const auto* bytes = static_cast<const unsigned char*>(data);
    return {bytes, bytes + size};
  }
};

TEST_F(ValueMaps, RoutedCopiesCarryTheMappedValueOnEveryChannel) {
  VSTPluginProgram& program = plugin->CurrentProgram();
  ClearRoutes(program);
  Route(program, 7, 10, 0x0005);       // channels 1 and 3
  Route(program, 7, 11);               // the input's channel, no map
  Route(program, 7, 12);               // dropped below 50
  ASSERT_TRUE(plugin->SetRouteMap(7 * 128 + 10, Map(0, 127, 127, 0)));
  ASSERT_TRUE(plugin->SetRouteMap(7 * 128 + 12, Map(50, 127, 0, 127, 0, true)));
  EXPECT_EQ(Block({{0xB2, 7, 100}}), (std::vector<Midi>{{0xB0, 10, 27}, {0xB2, 10, 27}, {0xB2, 11, 100}, {0xB2, 12, 82}}));
  EXPECT_EQ(Block({{0xB2, 7, 20}}), (std::vector<Midi>{{0xB0, 10, 107}, {0xB2, 10, 107}, {0xB2, 11, 20}}));
  // A value byte with its top bit set is read as its low seven bits by a map, and passes
  // unchanged where there is none, as before maps.
  EXPECT_EQ(Block({{0xB2, 7, 0x80 | 100}}),
            (std::vector<Midi>{{0xB0, 10, 27}, {0xB2, 10, 27}, {0xB2, 11, 0x80 | 100}, {0xB2, 12, 82}}));
  EXPECT_EQ(Block({{0xB2, 7, 0xFF}}),
            (std::vector<Midi>{{0xB0, 10, 0}, {0xB2, 10, 0}, {0xB2, 11, 0xFF}, {0xB2, 12, 127}}));
}

TEST_F(ValueMaps, ASwitchSendsOnAChangeOfSidePerInputChannelAndStartsAgainAfterAnEdit) {
  ASSERT_TRUE(plugin->SetRouteMap(kCell7, Map(0, 127, 0, 127, 0, false, true)));
  EXPECT_EQ(Block({{0xB0, 7, 10}, {0xB0, 7, 20}, {0xB1, 7, 30}, {0xB0, 7, 64}, {0xB0, 7, 127}, {0xB1, 7, 70}}),
            (std::vector<Midi>{{0xB0, 7, 0}, {0xB1, 7, 0}, {0xB0, 7, 127}, {0xB1, 7, 127}}));
  EXPECT_EQ(Block({{0xB0, 7, 100}}), std::vector<Midi>{}) << "the side is kept from block to block";
  // An edit of any map forgets the sides: the next value is sent whatever its side.
  ASSERT_TRUE(plugin->SetRouteMap(kCell7, Map(0, 127, 10, 100, 0, false, true)));
  EXPECT_EQ(Block({{0xB0, 7, 100}, {0xB0, 7, 90}}), (std::vector<Midi>{{0xB0, 7, 100}}));
  // So does a change of program, and back.
  plugin->setProgram(1);
  plugin->setProgram(0);
  EXPECT_EQ(Block({{0xB0, 7, 90}}), (std::vector<Midi>{{0xB0, 7, 100}}));
}

// Whether the program has maps is read with the program: a Program Change within a block
// brings the new program's maps, or none, to the rest of the block.
TEST_F(ValueMaps, AProgramChangeWithinABlockBringsTheNewProgramsMaps) {
  plugin->setParameter(3, 1.0f);  // Presetchange: a Program Change chooses our program
  plugin->setProgram(4);
  ASSERT_TRUE(plugin->SetRouteMap(kCell7, Map(0, 127, 127, 0)));
  plugin->setProgram(0);
  Block();
  EXPECT_EQ(Block({{0xB0, 7, 10}, {0xC0, 4, 0}, {0xB0, 7, 10}, {0xC0, 0, 0}, {0xB0, 7, 10}}),
            (std::vector<Midi>{{0xB0, 7, 10}, {0xB0, 7, 117}, {0xB0, 7, 10}}));
}

TEST_F(ValueMaps, TheEditorsCallsAreOneStoreEach) {
  ASSERT_TRUE(plugin->SetRouteMap(kCell7, Map(10, 90, 20, 110, 2, true)));
  EXPECT_TRUE(plugin->IsRouteMapped(kCell7));
  plugin->InvertRouteMap(kCell7);
  EXPECT_EQ(plugin->RouteMap(kCell7), Map(10, 90, 110, 20, 2, true));
  plugin->StraightenRouteMap(kCell7);
  EXPECT_EQ(plugin->RouteMap(kCell7), Map(10, 90, 110, 20, 0, true));
  EXPECT_FALSE(plugin->SetRouteMap(kCell7, Map(90, 10, 0, 127)));
  EXPECT_FALSE(plugin->SetRouteMap(128 * 128, Map(0, 127, 127, 0)));
  EXPECT_FALSE(plugin->SetRouteMap(-1, Map(0, 127, 127, 0)));
  EXPECT_EQ(plugin->RouteMap(kCell7), Map(10, 90, 110, 20, 0, true)) << "refused maps change nothing";
  plugin->ResetRouteMap(kCell7);
  EXPECT_FALSE(plugin->IsRouteMapped(kCell7));
  EXPECT_EQ(plugin->RouteMap(kCell7), ValueMap::Identity());
  EXPECT_EQ(plugin->valueMaps.Count(0), 0);
  // Setting the identity map removes the map, in the count as well.
  plugin->SetRouteMap(kCell7, Map(0, 127, 127, 0));
  plugin->SetRouteMap(kCell7, ValueMap::Identity());
  EXPECT_EQ(plugin->valueMaps.Count(0), 0);
  EXPECT_FALSE(plugin->valueMaps.RowHasMaps(0, 7));
}

TEST_F(ValueMaps, CopyAndPasteCarryTheMapsClearAndResetRemoveThem) {
  plugin->setProgram(2);
  plugin->SetRouteMap(kCell7, Map(0, 127, 127, 0));
  plugin->copySelProgram();
  plugin->setProgram(5);
  plugin->SetRouteMap(3 * 128 + 3, Map(0, 127, 0, 64));  // replaced by the paste
  plugin->pasteSelProgram();
  EXPECT_EQ(plugin->RouteMap(kCell7), Map(0, 127, 127, 0));
  EXPECT_FALSE(plugin->IsRouteMapped(3 * 128 + 3));
  EXPECT_EQ(Block({{0xB0, 7, 0}}), (std::vector<Midi>{{0xB0, 7, 127}}));
  for (const int parameter : {0, 1}) {
    SCOPED_TRACE(parameter == 0 ? "reset" : "clear");
    plugin->pasteSelProgram();
    ASSERT_TRUE(plugin->IsRouteMapped(kCell7));
    plugin->setParameter(parameter, 1.0f);
    plugin->setParameter(parameter, 0.0f);
    EXPECT_EQ(plugin->valueMaps.Count(5), 0);
  }
  EXPECT_TRUE(plugin->valueMaps.IsMapped(2, kCell7)) << "other programs keep theirs";
}

// Many maps at once, each value twice: what the audio thread keeps of worked-out values
// (shared slots, maps edited in between) never gives another map's value.
TEST_F(ValueMaps, ManyMapsGiveTheirOwnValuesBlockAfterBlock) {
  std::vector<ValueMap> maps;
  for (int r = 0; r < 128; ++r) maps.push_back(Map(r % 9, 127 - r % 11, (r * 5) % 128, 127 - (r * 3) % 128, r % 7 - 3, r % 4 == 0));
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    if (pass == 2) {
      for (int r = 0; r < 128; r += 3) maps[r] = maps[r].Inverted();
    }
    for (int r = 0; r < 128; ++r) ASSERT_TRUE(plugin->SetRouteMap(r * 128 + r, maps[r]));
    for (int v = 0; v < 128; v += 8) {
      std::vector<VstMidiEvent> events;
      std::vector<Midi> expected;
      for (int r = 0; r < 128; ++r) {
        events.push_back(MakeMidi(0xB0, r, (v + r) % 128));
        const int out = ApplyValueMap(maps[r], (v + r) % 128);
        if (out >= 0) expected.push_back({0xB0, r, out});
      }
      ASSERT_EQ(Block(events), expected) << "values from " << v;
    }
  }
}

// The worked-out value tables have a fixed pool: more distinct maps than it holds, maps
// removed and set again in the same block gap (their slots not yet free) and after a block
// (their slots filled again) all give each map's own values.
TEST_F(ValueMaps, MoreMapsThanThePoolHoldsAndSlotsFilledAgainGiveEachMapsValues) {
  VSTPluginProgram& program = plugin->CurrentProgram();
  ClearRoutes(program);
  for (int r = 0; r < 128; ++r) {
    Route(program, r, r);
    Route(program, r, (r + 1) % 128);
  }
  // 256 routes, each with a map of its own; `generation` makes every round's maps new ones.
  const auto mapOf = [](int generation, int r, int output) {
    const int n = generation * 256 + r * 2 + (output == r ? 0 : 1);
    return Map(n % 13, 127 - n % 17, (n * 7) % 128, 127 - (n * 11) % 128, n % 7 - 3, n % 5 == 0);
  };
  // Rows from `newFrom` on have maps of `generation` + 1.
  const auto check = [&](int generation, int newFrom = 128) {
    for (int v = 0; v < 128; v += 37) {
      std::vector<VstMidiEvent> events;
      std::vector<Midi> expected;
      for (int r = 0; r < 128; ++r) {
        const int value = (v + r * 5) % 128;
        events.push_back(MakeMidi(0xB0, r, value));
        const int outputs[2] = {r == 127 ? 0 : r, r == 127 ? 127 : r + 1};
        for (const int output : outputs) {
          const int out = ApplyValueMap(mapOf(generation + (r >= newFrom ? 1 : 0), r, output), value);
          if (out >= 0) expected.push_back({0xB0, output, out});
        }
      }
      ASSERT_EQ(Block(events), expected) << "generation " << generation << ", values from " << v;
    }
  };
  const auto setAll = [&](int generation, int firstRow = 0) {
    for (int r = firstRow; r < 128; ++r) {
      for (const int output : {r, (r + 1) % 128}) {
        ASSERT_TRUE(plugin->SetRouteMap(r * 128 + output, mapOf(generation, r, output)));
      }
    }
  };
  setAll(0);
  check(0);
  plugin->valueMaps.RemoveAll(0);
  setAll(1);  // no block since: the old slots wait
  check(1);
  plugin->valueMaps.RemoveAll(0);
  Block();
  setAll(2);
  check(2);
  // The routes set last taken over by new maps: the slots the others name stay theirs.
  Block();
  setAll(3, 64);
  check(2, 64);
  EXPECT_EQ(plugin->valueMaps.Count(0), 256);
}

TEST_F(ValueMaps, MappedBlocksAllocateNothing) {
  for (int r = 0; r < 128; ++r) plugin->SetRouteMap(r * 128 + r, Map(0, 127, 127, 0, r % 7 - 3, r % 2 == 0, r % 5 == 0));
  host.record = false;
  std::vector<VstMidiEvent> events;
  for (int i = 0; i < 1000; ++i) events.push_back(MakeMidi(0xB0 | (i % 16), i % 128, (i * 37) % 128, i % 64));
  EventList list(events);
  float in[2][64] = {};
  float out[2][64] = {};
  float* inputs[2] = {in[0], in[1]};
  float* outputs[2] = {out[0], out[1]};
  const long before = host.sentEvents.load();
  velgate::testing::AllocationWatch watch;
  for (int block = 0; block < 50; ++block) {
    plugin->processEvents(list.get());
    plugin->processReplacing(inputs, outputs, 64);
  }
  EXPECT_EQ(watch.Allocations(), 0);
  EXPECT_GT(host.sentEvents.load() - before, 10000);
}

// --- Chunks ---

struct Messages {
  static std::vector<std::string>& Shown() {
    static std::vector<std::string> shown;
    return shown;
  }
  static void Record(const char* message, const char*) { Shown().push_back(message); }
};

class MapChunks : public ValueMaps {
 protected:
  void SetUp() override {
    ValueMaps::SetUp();
    Messages::Shown().clear();
    saved = VSTPluginProgramBank::showMessage;
    VSTPluginProgramBank::showMessage = &Messages::Record;
  }
  void TearDown() override { VSTPluginProgramBank::showMessage = saved; }

  // Maps in three programs, one on a route that is not routed (not stored).
  void MapSome() {
    plugin->valueMaps.Set(0, kCell7, Map(0, 127, 127, 0));
    plugin->valueMaps.Set(3, 1 * 128 + 1, Map(0, 63, 0, 127, -2, true));
    plugin->valueMaps.Set(9, 127 * 128 + 127, Map(10, 20, 5, 6, 0, true, true));
    plugin->valueMaps.Set(9, 5 * 128 + 6, Map(0, 127, 127, 0));  // 5 -> 6 is not routed
  }
  std::unique_ptr<VSTPlugin> Fresh() {
    int status = 0;
    return std::make_unique<VSTPlugin>(&EngineHost::Callback, status);
  }
  static std::vector<unsigned char> Records(VSTPlugin& p, int first, int count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p.Program(first));
    return {bytes, bytes + kProgramChunkSize * count};
  }

  VSTPluginProgramBank::MessageFunction saved = nullptr;
};

TEST_F(MapChunks, WithoutMapsTheChunksAreTodaysRecords) {
  plugin->SetRouteMap(kCell7, Map(0, 127, 127, 0));
  plugin->ResetRouteMap(kCell7);
  plugin->valueMaps.Set(4, 5 * 128 + 6, Map(0, 127, 127, 0));  // an unrouted cell's map is not stored
  EXPECT_EQ(Chunk(false), Records(*plugin, 0, kBankProgramCount));
  EXPECT_EQ(Chunk(true), Records(*plugin, 0, 1));
}

TEST_F(MapChunks, BankAndProgramRoundTripsCarryTheMaps) {
  MapSome();
  const std::vector<unsigned char> bank = Chunk(false);
  // Today's build reads the records at the front and, the chunk being longer, says so.
  ASSERT_EQ(bank.size(), kBankChunkSize + ValueMapSectionSize(3));
  EXPECT_EQ(std::vector<unsigned char>(bank.begin(), bank.begin() + kBankChunkSize), Records(*plugin, 0, 10));
  EXPECT_EQ(std::memcmp(bank.data() + kBankChunkSize, "VGMP\x01\x00\x0a\x00\x03\x00\x00\x00", 12), 0);

  auto other = Fresh();
  other->valueMaps.Set(2, kCell7, Map(0, 127, 0, 1));  // replaced: the bank has none there
  std::vector<unsigned char> copy = bank;
  ASSERT_EQ(other->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false), 1);
  EXPECT_TRUE(Messages::Shown().empty());
  EXPECT_EQ(other->valueMaps.Get(0, kCell7), Map(0, 127, 127, 0));
  EXPECT_EQ(other->valueMaps.Get(3, 1 * 128 + 1), Map(0, 63, 0, 127, -2, true));
  EXPECT_EQ(other->valueMaps.Get(9, 127 * 128 + 127), Map(10, 20, 5, 6, 0, true, true));
  EXPECT_EQ(other->valueMaps.Count(2), 0);
  EXPECT_EQ(other->valueMaps.Count(9), 1);
  void* again = nullptr;
  ASSERT_EQ(other->getChunk(&again, false), static_cast<VstInt32>(bank.size()));
  EXPECT_EQ(std::memcmp(again, bank.data(), bank.size()), 0);

  // A program chunk carries its own program's maps into whichever program it is loaded.
  plugin->setProgram(3);
  std::vector<unsigned char> program = Chunk(true);
  ASSERT_EQ(program.size(), kProgramChunkSize + ValueMapSectionSize(1));
  EXPECT_EQ(program[kProgramChunkSize + 12], 0) << "numbered 0 in a program chunk";
  other->setProgram(6);
  ASSERT_EQ(other->setChunk(program.data(), static_cast<VstInt32>(program.size()), true), 1);
  EXPECT_EQ(other->valueMaps.Get(6, 1 * 128 + 1), Map(0, 63, 0, 127, -2, true));
  EXPECT_EQ(other->valueMaps.Count(6), 1);
  EXPECT_TRUE(Messages::Shown().empty());
}

TEST_F(MapChunks, TodaysChunksAndEarlierSizesBringNoMaps) {
  const std::vector<unsigned char> records = Records(*plugin, 0, 10);
  for (const long size : {kBankChunkSize, kBankChunkSize2108, kBankChunkSize2140, kBankChunkSize222}) {
    SCOPED_TRACE(size);
    MapSome();
    std::vector<unsigned char> chunk(records.begin(), records.begin() + size);
    ASSERT_EQ(plugin->setChunk(chunk.data(), static_cast<VstInt32>(size), false), 1);
    for (int p = 0; p < 10; ++p) EXPECT_EQ(plugin->valueMaps.Count(p), 0);
  }
  for (const long size : {kProgramChunkSize, 2108L, 2140L, 222L}) {
    SCOPED_TRACE(size);
    plugin->setProgram(3);
    MapSome();
    std::vector<unsigned char> chunk(records.begin(), records.begin() + size);
    ASSERT_EQ(plugin->setChunk(chunk.data(), static_cast<VstInt32>(size), true), 1);
    EXPECT_EQ(plugin->valueMaps.Count(3), 0);
    EXPECT_EQ(plugin->valueMaps.Count(0), 1) << "other programs keep theirs";
  }
  EXPECT_TRUE(Messages::Shown().empty());
}

TEST_F(MapChunks, ADamagedSectionIsRefusedWholeTheRoutesKeptAndTheUserTold) {
  MapSome();
  plugin->valueMaps.Set(0, 1 * 128 + 1, Map(1, 2, 3, 4));
  const std::vector<unsigned char> good = Chunk(false);
  const std::size_t section = kBankChunkSize;
  const std::size_t first = section + kValueMapHeaderSize;  // the first record
  struct Damage {
    const char* name;
    std::size_t at;
    unsigned char value;
    long cut = 0;  // bytes taken off the end
  };
  const Damage damages[] = {
      {"bad tag", section, 'X'},
      {"newer section version", section + 4, 2},
      {"other record size", section + 6, 12},
      {"count past the end", section + 8, 5},
      {"cut inside a record", section, 'V', 3},
      {"header cut short", section, 'V', static_cast<long>(ValueMapSectionSize(4) - 5)},
      {"program 10", first, 10},
      {"controller 128", first + 1, 128},
      {"inLow above inHigh", first + 3, 127},
      {"value 128", first + 6, 128},
      {"curve 4", first + 7, 4},
      {"unknown mode bit", first + 8, 4},
      {"reserved byte set", first + 9, 1},
      {"a route named twice", first + kValueMapRecordSize + 1, 1},  // record 1 (0, 7:7) becomes 0, 1:1's twin
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Messages::Shown().clear();
    auto other = Fresh();
    other->valueMaps.Set(4, kCell7, Map(0, 127, 127, 0));
    std::vector<unsigned char> chunk = good;
    chunk[d.at] = d.value;
    if (d.name == std::string("a route named twice")) chunk[first + kValueMapRecordSize + 2] = 1;
    chunk.resize(chunk.size() - static_cast<std::size_t>(d.cut));
    ASSERT_EQ(other->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false), 1);
    EXPECT_EQ(Records(*other, 0, 10), Records(*plugin, 0, 10)) << "the routes are taken";
    for (int p = 0; p < 10; ++p) EXPECT_EQ(other->valueMaps.Count(p), 0) << "no map is half read, none kept";
    ASSERT_EQ(Messages::Shown().size(), 1u);
    EXPECT_EQ(Messages::Shown()[0],
              "Failed to load bank\n(Reason: Saved with newer version\nThis version = 2.00\nSome settings will be lost !)");
  }
}

TEST_F(MapChunks, BytesAfterAValidSectionAreANewerVersions) {
  MapSome();
  std::vector<unsigned char> chunk = Chunk(true);
  chunk.insert(chunk.end(), {1, 2, 3});
  auto other = Fresh();
  ASSERT_EQ(other->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), true), 1);
  EXPECT_EQ(other->valueMaps.Get(0, kCell7), Map(0, 127, 127, 0));
  ASSERT_EQ(Messages::Shown().size(), 1u);
  EXPECT_EQ(Messages::Shown()[0].rfind("Failed to load program\n(Reason: Saved with newer version", 0), 0u);
}

}  // namespace
