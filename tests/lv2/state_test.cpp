// The state as the bank chunk: a preset saved by either build loads in the other unchanged;
// chunks of earlier sizes and of a newer version read as the VST 2 build reads them; the
// bank stored packed, the raw bank of earlier builds still read, and a damaged state refused;
// the state as an LV2 host writes it (lilv's state files) restored in a new instance; and
// restoring while blocks run.
#include <gtest/gtest.h>
#include <lv2/state/state.h>

#include <atomic>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "fxfile/PresetFile.h"
#include "plugin/SPlugin.h"
#include "plugin/VSTPlugin.h"
#include "plugin/lv2/Lv2State.h"
#include "plugin/lv2/PackedBank.h"
#include "tests/lv2/Lv2Support.h"
#include "tests/lv2/RouterInstance.h"

namespace velgate::testing {
namespace {

std::vector<std::uint8_t> ChunkOf(const std::string& path) {
  const PresetReadResult read = readPresetFile(path);
  EXPECT_TRUE(read.ok) << path << ": " << read.error;
  return read.preset.chunk;
}

// One program changed in several ways, selected when saved.
const std::vector<std::string> kEdits = {"--set-program", "3",   "--param", "2=1",   "--route", "5:9@2,16",
                                         "--unroute",     "7:7", "--name",  "Moved", "--route", "127:0"};

struct Direction {
  int from;  // index into BothBuilds()
  int to;
};

class BetweenBuilds : public ::testing::TestWithParam<Direction> {};

TEST_P(BetweenBuilds, ABankSavedByOneBuildLoadsInTheOtherUnchanged) {
  const Build from = BothBuilds()[static_cast<std::size_t>(GetParam().from)];
  const Build to = BothBuilds()[static_cast<std::size_t>(GetParam().to)];
  const std::string folder = scratchFolder(std::string("lv2-state-") + from.name + "-" + to.name);
  const std::vector<EnvChange> env = {{"DISPLAY", displayWithoutServer()}};
  std::vector<std::string> save = {"preset", from.plugin, "--save-bank", folder + "/saved.fxb"};
  save.insert(save.end(), kEdits.begin(), kEdits.end());
  const HostRun saved = runHost(save, env);
  ASSERT_EQ(saved.exitCode, 0) << saved.err << saved.out;
  const HostRun loaded = runHost({"preset", to.plugin, "--bank", folder + "/saved.fxb", "--save-bank",
                                  folder + "/again.fxb", "--show-routes"},
                                 env);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err << loaded.out;
  EXPECT_EQ(ReadBytes(folder + "/again.fxb"), ReadBytes(folder + "/saved.fxb")) << "the whole file, byte for byte";
  EXPECT_EQ(ChunkOf(folder + "/again.fxb").size(), static_cast<std::size_t>(kBankChunkSize));
  // Thru is in the bytes; the LV2 build's control ports show what the host set, not the state.
  for (const char* line : {"Routes of program 3 \"Moved\"", "CC 5 -> CC 9 on channels 2, 16", "CC 127 -> CC 0",
                           "CC 7 -> CC 7 removed"}) {
    EXPECT_TRUE(contains(loaded.out, line)) << line << "\n" << loaded.out;
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, BetweenBuilds, ::testing::Values(Direction{0, 1}, Direction{1, 0}),
                         [](const auto& info) { return info.param.from == 0 ? "Vst2ToLv2" : "Lv2ToVst2"; });

// Banks of the earlier versions' sizes and a newer version's larger one: the LV2 build keeps
// exactly what the VST 2 build keeps.
class OtherVersions : public ::testing::TestWithParam<long> {};

TEST_P(OtherVersions, ReadAsTheVst2BuildReadsThem) {
  const long size = GetParam();
  const std::string folder = scratchFolder("lv2-versions-" + std::to_string(size));
  std::mt19937 random(static_cast<unsigned>(size));
  PresetFile bank;
  bank.type = PresetType::BankChunk;
  bank.fxId = kUniqueId;
  bank.fxVersion = 1;
  bank.count = kProgramCount;
  bank.chunk.resize(static_cast<std::size_t>(size));
  for (std::uint8_t& byte : bank.chunk) byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
  std::string error;
  ASSERT_TRUE(writePresetFile(folder + "/old.fxb", bank, error)) << error;
  std::vector<std::vector<std::uint8_t>> saved;
  for (const Build& build : BothBuilds()) {
    const std::string out = folder + "/" + build.name + ".fxb";
    const HostRun run = runHost({"preset", build.plugin, "--bank", folder + "/old.fxb", "--save-bank", out},
                                {{"DISPLAY", displayWithoutServer()}});
    ASSERT_EQ(run.exitCode, 0) << build.name << ": " << run.err << run.out;
    saved.push_back(ChunkOf(out));
  }
  ASSERT_EQ(saved[0].size(), static_cast<std::size_t>(kBankChunkSize));
  EXPECT_TRUE(saved[0] == saved[1]) << "the LV2 build's bank differs from the VST 2 build's";
  EXPECT_FALSE(std::equal(saved[0].begin() + 48, saved[0].begin() + 2096, saved[0].begin() + 2096 + 48))
      << "the chunk's bytes were taken, not the defaults";
}

INSTANTIATE_TEST_SUITE_P(Sizes, OtherVersions,
                         ::testing::Values(kBankChunkSize222, kBankChunkSize2140, kBankChunkSize2108,
                                           kBankChunkSize + 4096),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

// The properties a host keeps, by key: what the state interface stores and what it is
// handed back on restore.
class StateStore {
 public:
  struct Property {
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
  };

  explicit StateStore(RouterInstance& instance) : instance_(instance) {}

  LV2_URID Key(const char* uri) { return instance_.Urids().Map(uri); }
  LV2_URID Chunk() { return Key(LV2_ATOM__Chunk); }
  LV2_State_Status Save() {
    properties.clear();
    const auto store = [](LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size,
                          std::uint32_t type, std::uint32_t) -> LV2_State_Status {
      const auto* const bytes = static_cast<const std::uint8_t*>(value);
      static_cast<StateStore*>(h)->properties[key] = {type, {bytes, bytes + size}};
      return LV2_STATE_SUCCESS;
    };
    return Lv2StateInterface()->save(instance_.Router(), store, this, LV2_STATE_IS_POD, nullptr);
  }
  LV2_State_Status Restore() {
    const auto retrieve = [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                             std::uint32_t* flags) -> const void* {
      auto& all = static_cast<StateStore*>(h)->properties;
      const auto found = all.find(key);
      if (found == all.end()) return nullptr;
      *size = found->second.bytes.size();
      *type = found->second.type;
      *flags = LV2_STATE_IS_POD;
      return found->second.bytes.data();
    };
    return Lv2StateInterface()->restore(instance_.Router(), retrieve, this, LV2_STATE_IS_POD, nullptr);
  }

  std::map<std::uint32_t, Property> properties;

 private:
  RouterInstance& instance_;
};

std::vector<std::uint8_t> BankOf(VSTPlugin& plugin) {
  void* bank = nullptr;
  const VstInt32 size = plugin.getChunk(&bank, false);
  const auto* const bytes = static_cast<const std::uint8_t*>(bank);
  return {bytes, bytes + size};
}

// A bank no new instance has: every program named, routed and switched its own way.
std::vector<std::uint8_t> OwnBank() {
  std::vector<std::uint8_t> bank(kBankChunkSize, 0);
  for (int p = 0; p < kBankProgramCount; ++p) {
    VSTPluginProgram program{};
    std::snprintf(program.name, sizeof program.name, "Own %d", p);
    program.routes[p][0] = 1u << (p + 1);
    program.channelMasks[p][p + 1] = static_cast<std::uint16_t>(1u << p);
    program.thru = static_cast<std::uint8_t>(p % 2);
    program.selectedCell = p * 128 + p + 1;
    std::memcpy(bank.data() + p * sizeof program, &program, sizeof program);
  }
  return bank;
}

// What a new instance stores: the bank packed, a few hundred bytes rather than 349 120,
// which unpack to exactly the bank the plug-in hands out; no raw bank beside it.
TEST(PackedState, TheDefaultBankIsStoredInAFewHundredBytes) {
  RouterInstance instance;
  ASSERT_NE(instance.Router(), nullptr);
  StateStore store(instance);
  ASSERT_EQ(store.Save(), LV2_STATE_SUCCESS);
  EXPECT_EQ(store.properties.count(store.Key(kLv2StateBankUri)), 0u);
  const auto packed = store.properties.find(store.Key(kLv2StatePackedBankUri));
  ASSERT_NE(packed, store.properties.end());
  EXPECT_EQ(packed->second.type, store.Chunk());
  std::cout << "[ packed   ] the default bank: " << packed->second.bytes.size() << " bytes\n";
  EXPECT_LT(packed->second.bytes.size(), 2048u);
  std::vector<std::uint8_t> bank;
  ASSERT_TRUE(UnpackBank(packed->second.bytes.data(), packed->second.bytes.size(), bank));
  EXPECT_TRUE(bank == BankOf(instance.Router()->Plugin()));
}

// A state restores from the packed bank this build stores and from the raw bank earlier
// builds stored, to the same bytes; a state in neither form is refused and changes nothing.
struct StoredForm {
  const char* name;
  bool taken;
  // Turns the packed bank of OwnBank() into what the state holds; raw: under the old key.
  std::vector<std::uint8_t> (*make)(std::vector<std::uint8_t> packed, const std::vector<std::uint8_t>& bank);
  bool raw = false;
  bool wrongType = false;
};

const StoredForm kForms[] = {
    {"Packed", true, [](auto packed, const auto&) { return packed; }},
    {"RawAsEarlierBuildsSavedIt", true, [](auto, const auto& bank) { return bank; }, true},
    {"StreamByteFlipped", false, [](auto packed, const auto&) { packed[packed.size() / 2] ^= 0x10; return packed; }},
    {"ChecksumFlipped", false, [](auto packed, const auto&) { packed.back() ^= 1; return packed; }},
    {"Truncated", false, [](auto packed, const auto&) { packed.erase(packed.end() - 5, packed.end()); return packed; }},
    {"HeaderOnly", false, [](auto packed, const auto&) { packed.resize(kPackedBankHeader); return packed; }},
    {"TrailingBytes", false, [](auto packed, const auto&) { packed.push_back(0); return packed; }},
    {"NoMagic", false, [](auto packed, const auto&) { packed[0] = 'X'; return packed; }},
    {"SizeClaimsMore", false, [](auto packed, const auto&) { packed[4] ^= 1; return packed; }},
    {"SizeBeyondTheLimit", false, [](auto packed, const auto&) { packed[7] = 0x7F; return packed; }},
    {"RawBankUnderThePackedKey", false, [](auto, const auto& bank) { return bank; }},
    {"NotAChunk", false, [](auto packed, const auto&) { return packed; }, false, true},
};

class StoredForms : public ::testing::TestWithParam<StoredForm> {};

TEST_P(StoredForms, RestoreTheBankOrAreRefusedWithNothingChanged) {
  const StoredForm& form = GetParam();
  RouterInstance instance;
  ASSERT_NE(instance.Router(), nullptr);
  VSTPlugin& plugin = instance.Router()->Plugin();
  plugin.setProgram(2);
  plugin.Program(2).routes[9][0] = 1u << 7;
  const std::vector<std::uint8_t> before = BankOf(plugin);
  const std::vector<std::uint8_t> bank = OwnBank();
  StateStore store(instance);
  const std::vector<std::uint8_t> packed = PackBank(bank.data(), bank.size());
  ASSERT_FALSE(packed.empty());
  const std::int32_t program = 7;
  const auto* const programBytes = reinterpret_cast<const std::uint8_t*>(&program);
  store.properties[store.Key(form.raw ? kLv2StateBankUri : kLv2StatePackedBankUri)] = {
      form.wrongType ? store.Key(LV2_ATOM__String) : store.Chunk(), form.make(packed, bank)};
  store.properties[store.Key(kLv2StateProgramUri)] = {store.Key(LV2_ATOM__Int),
                                                      {programBytes, programBytes + sizeof program}};
  const LV2_State_Status status = store.Restore();
  if (form.taken) {
    EXPECT_EQ(status, LV2_STATE_SUCCESS);
    EXPECT_TRUE(BankOf(plugin) == bank) << "the bank reached the plug-in changed";
    EXPECT_EQ(plugin.getProgram(), 7);
  } else {
    EXPECT_NE(status, LV2_STATE_SUCCESS);
    EXPECT_TRUE(BankOf(plugin) == before) << "a refused state changed the bank";
    EXPECT_EQ(plugin.getProgram(), 2) << "a refused state changed the program";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, StoredForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// Saved in a lilv state file as hosts save it, restored by lilv in a new instance.
TEST(HostStateFile, SavedByLilvAndRestoredInANewInstance) {
  const std::string folder = scratchFolder("lv2-state-file");
  std::mt19937 random(3);
  std::vector<std::uint8_t> bank(kBankChunkSize, 0);
  for (int p = 0; p < kBankProgramCount; ++p) {
    VSTPluginProgram program{};
    std::snprintf(program.name, sizeof program.name, "Kept by the host %d", p);
    for (auto& row : program.routes) {
      for (std::uint32_t& word : row) word = static_cast<std::uint32_t>(random());
    }
    program.channelMasks[3][4] = static_cast<std::uint16_t>(1u << p);
    program.thru = static_cast<std::uint8_t>(p % 2);
    program.selectedCell = 3 * 128 + 4;
    std::memcpy(bank.data() + p * sizeof program, &program, sizeof program);
  }
  ASSERT_TRUE(SaveLilvState(folder, bank, 6));
  std::vector<std::uint8_t> read;
  std::int32_t program = -1;
  ASSERT_TRUE(LoadLilvState(folder, read, program));
  EXPECT_EQ(program, 6);
  EXPECT_TRUE(read == bank) << "the bank came back changed";
}

// Restoring on another thread while blocks run: every block reads whole records, the last
// restore is what stays.
TEST(StateWhileRunning, RestoreDuringBlocksIsSafe) {
  RouterInstance instance;
  ASSERT_NE(instance.Router(), nullptr);
  TestUridMap& urids = instance.Urids();
  const LV2_State_Interface* const state = Lv2StateInterface();
  std::vector<std::vector<std::uint8_t>> banks(2, std::vector<std::uint8_t>(kBankChunkSize, 0));
  for (int b = 0; b < 2; ++b) {
    VSTPluginProgram program{};
    for (int p = 0; p < kBankProgramCount; ++p) {
      std::snprintf(program.name, sizeof program.name, "bank %d", b);
      program.routes[1][0] = b == 0 ? 1u << 2 : 1u << 3;  // controller 1 to 2, or to 3
      program.selectedCell = kNoCell;
      std::memcpy(banks[b].data() + p * sizeof program, &program, sizeof program);
    }
  }
  struct Source {
    const std::vector<std::uint8_t>* bank;
    LV2_URID key, chunk;
  } source{nullptr, urids.Map(kLv2StateBankUri), urids.Map(LV2_ATOM__Chunk)};
  const auto retrieve = [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                           std::uint32_t* flags) -> const void* {
    auto& s = *static_cast<Source*>(h);
    if (key != s.key) return nullptr;
    *size = s.bank->size();
    *type = s.chunk;
    *flags = 0;
    return s.bank->data();
  };
  std::atomic<bool> done{false};
  std::thread restorer([&] {
    for (int i = 0; i < 200; ++i) {
      Source mine = source;
      mine.bank = &banks[static_cast<std::size_t>(i % 2)];
      state->restore(instance.Router(), retrieve, &mine, 0, nullptr);
    }
    done.store(true);
  });
  long blocks = 0;
  bool restored = false;
  std::string fault;
  while ((!done.load() || blocks < 10) && fault.empty()) {
    const auto out = instance.Run({{0, {0xB0, 1, 5}}});
    const int routedTo = out.size() == 1 ? out[0].bytes[1] : -1;
    restored = restored || routedTo != 1;  // the identity routing, until the first restore
    if (routedTo != 2 && routedTo != 3 && (restored || routedTo != 1)) fault = "block " + std::to_string(blocks);
    ++blocks;
  }
  restorer.join();
  EXPECT_EQ(fault, "") << "a block routed by neither bank";
  EXPECT_EQ(instance.Run({{0, {0xB0, 1, 5}}})[0].bytes[1], 3) << "the last restore stays";
}

}  // namespace
}  // namespace velgate::testing
