// The state as the bank chunk: a preset saved by either build loads in the other unchanged;
// chunks of earlier sizes and of a newer version read as the VST 2 build reads them; the
// state as an LV2 host writes it (lilv's state files) restored in a new instance; and
// restoring while blocks run.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <random>
#include <thread>

#include "host/PresetFile.h"
#include "plugin/SPlugin.h"
#include "plugin/VSTPlugin.h"
#include "plugin/lv2/Lv2State.h"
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

// A host's map with unmap, as lilv's state files need.
class HostUrids {
 public:
  HostUrids() {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
      auto& uris = static_cast<HostUrids*>(h)->uris_;
      for (std::size_t i = 0; i < uris.size(); ++i) {
        if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
      }
      uris.emplace_back(uri);
      return static_cast<LV2_URID>(uris.size());
    };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
      auto& uris = static_cast<HostUrids*>(h)->uris_;
      return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    };
  }
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};

 private:
  std::vector<std::string> uris_;
};

struct SavedBank {
  std::vector<std::uint8_t> bank;
  std::int32_t program = -1;
};

// What the instance's state interface saves, read through the interface itself.
SavedBank SaveThroughInterface(const LV2_State_Interface* state, LV2_Handle handle, HostUrids& urids) {
  struct Sink {
    SavedBank saved;
    LV2_URID bankKey;
    LV2_URID programKey;
  } sink{{}, urids.map_.map(urids.map_.handle, kLv2StateBankUri), urids.map_.map(urids.map_.handle, kLv2StateProgramUri)};
  const auto store = [](LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t,
                        std::uint32_t) -> LV2_State_Status {
    auto& s = *static_cast<Sink*>(h);
    const auto* const bytes = static_cast<const std::uint8_t*>(value);
    if (key == s.bankKey) s.saved.bank.assign(bytes, bytes + size);
    if (key == s.programKey && size == sizeof(std::int32_t)) std::memcpy(&s.saved.program, value, size);
    return LV2_STATE_SUCCESS;
  };
  state->save(handle, store, &sink, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
  return sink.saved;
}

TEST(HostStateFile, SavedByLilvAndRestoredInANewInstance) {
  const std::string folder = scratchFolder("lv2-state-file");
  HostUrids urids;
  LilvWorld* const world = lilv_world_new();
  LilvNode* const bundle = lilv_new_file_uri(world, nullptr, (Lv2Bundle() + "/").c_str());
  lilv_world_load_specifications(world);
  lilv_world_load_bundle(world, bundle);
  LilvNode* const uri = lilv_new_uri(world, kRouterUri);
  const LilvPlugin* const plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
  ASSERT_NE(plugin, nullptr);
  const LV2_Feature map = {LV2_URID__map, &urids.map_};
  const LV2_Feature unmap = {LV2_URID__unmap, &urids.unmap_};
  const LV2_Feature* const features[] = {&map, &unmap, nullptr};

  // A bank of our own, put in through the state interface: program 6 routes 3 -> 4 on channel 5.
  LilvInstance* const first = lilv_plugin_instantiate(plugin, 48000.0, features);
  ASSERT_NE(first, nullptr);
  const auto* const state = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(first, LV2_STATE__interface));
  ASSERT_NE(state, nullptr);
  SavedBank bank = SaveThroughInterface(state, lilv_instance_get_handle(first), urids);
  ASSERT_EQ(bank.bank.size(), static_cast<std::size_t>(kBankChunkSize));
  VSTPluginProgram program;
  std::memcpy(&program, bank.bank.data() + 6 * sizeof program, sizeof program);
  std::strcpy(program.name, "Kept by the host");
  program.routes[3][0] |= 1u << 4;
  program.channelMasks[3][4] = 1u << 4;
  std::memcpy(bank.bank.data() + 6 * sizeof program, &program, sizeof program);
  struct Source {
    SavedBank* bank;
    std::int32_t program;
    LV2_URID bankKey, programKey, chunk, integer;
  } source{&bank, 6, urids.map_.map(urids.map_.handle, kLv2StateBankUri),
           urids.map_.map(urids.map_.handle, kLv2StateProgramUri), urids.map_.map(urids.map_.handle, LV2_ATOM__Chunk),
           urids.map_.map(urids.map_.handle, LV2_ATOM__Int)};
  const auto retrieve = [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                           std::uint32_t* flags) -> const void* {
    auto& s = *static_cast<Source*>(h);
    *flags = LV2_STATE_IS_POD;
    if (key == s.bankKey) {
      *size = s.bank->bank.size();
      *type = s.chunk;
      return s.bank->bank.data();
    }
    if (key == s.programKey) {
      *size = sizeof s.program;
      *type = s.integer;
      return &s.program;
    }
    return nullptr;
  };
  ASSERT_EQ(state->restore(lilv_instance_get_handle(first), retrieve, &source, 0, nullptr), LV2_STATE_SUCCESS);

  // Saved as hosts save it: a Turtle state file in a folder of its own.
  LilvState* const saved = lilv_state_new_from_instance(plugin, first, &urids.map_, nullptr, nullptr, nullptr,
                                                        (folder + "/state").c_str(), nullptr, nullptr,
                                                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(lilv_state_save(world, &urids.map_, &urids.unmap_, saved, nullptr, (folder + "/state").c_str(), "state.ttl"), 0);
  lilv_state_free(saved);
  lilv_instance_free(first);

  LilvInstance* const second = lilv_plugin_instantiate(plugin, 48000.0, features);
  ASSERT_NE(second, nullptr);
  LilvState* const loaded = lilv_state_new_from_file(world, &urids.map_, nullptr, (folder + "/state/state.ttl").c_str());
  ASSERT_NE(loaded, nullptr);
  lilv_state_restore(loaded, second, nullptr, nullptr, 0, features);
  lilv_state_free(loaded);
  const SavedBank read = SaveThroughInterface(
      static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(second, LV2_STATE__interface)),
      lilv_instance_get_handle(second), urids);
  EXPECT_EQ(read.program, 6);
  EXPECT_TRUE(read.bank == bank.bank) << "the bank came back changed";
  lilv_instance_free(second);
  lilv_node_free(uri);
  lilv_node_free(bundle);
  lilv_world_free(world);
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
