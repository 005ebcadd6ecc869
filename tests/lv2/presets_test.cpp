// The factory presets as hosts meet them: listed by lilv with their labels, each restored by
// lilv into an instance of the bundle (its state and its port values, as a host's preset menu
// does) and routing as its name says; and the .fxb and .fxp files built beside them holding
// the same bank, which the VST 2 build loads.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fxfile/PresetFile.h"
#include "plugin/SPlugin.h"
#include "plugin/VSTPluginProgramBank.h"
#include "plugin/lv2/Lv2Ports.h"
#include "plugin/lv2/PackedBank.h"
#include "presets/FactoryPresets.h"
#include "tests/lv2/Lv2Support.h"
#include "tests/lv2/RouterInstance.h"

namespace velgate::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string FxFile(const std::string& stem, const char* extension) {
  return std::string(VELGATE_BINARY_DIR) + "/factory-presets/" + stem + extension;
}

// The bundle in a lilv world, and one instance of it with its ports in host buffers.
class PresetHost : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = lilv_world_new();
    bundle_ = lilv_new_file_uri(world_, nullptr, (Lv2Bundle() + "/").c_str());
    lilv_world_load_specifications(world_);
    lilv_world_load_bundle(world_, bundle_);
    LilvNode* const uri = lilv_new_uri(world_, kRouterUri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    ASSERT_NE(plugin_, nullptr);
  }
  void TearDown() override {
    if (instance_ != nullptr) {
      lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
    }
    lilv_node_free(bundle_);
    lilv_world_free(world_);
  }

  // The presets lilv finds for the plug-in, by URI, with their labels.
  std::vector<std::pair<std::string, std::string>> Listed() {
    std::vector<std::pair<std::string, std::string>> listed;
    LilvNode* const preset = lilv_new_uri(world_, LV2_PRESETS__Preset);
    LilvNode* const label = lilv_new_uri(world_, LILV_NS_RDFS "label");
    LilvNodes* const related = lilv_plugin_get_related(plugin_, preset);
    LILV_FOREACH(nodes, i, related) {
      const LilvNode* const node = lilv_nodes_get(related, i);
      lilv_world_load_resource(world_, node);
      LilvNodes* const labels = lilv_world_find_nodes(world_, node, label, nullptr);
      listed.emplace_back(lilv_node_as_uri(node),
                          labels != nullptr && lilv_nodes_size(labels) > 0 ? lilv_node_as_string(lilv_nodes_get_first(labels)) : "");
      lilv_nodes_free(labels);
    }
    lilv_nodes_free(related);
    lilv_node_free(label);
    lilv_node_free(preset);
    return listed;
  }

  // A new instance with the preset chosen from the host's menu: lilv restores its state and
  // sets the ports it names, then the host runs a first block.
  bool Load(const std::string& stem) {
    const LV2_Feature map = {LV2_URID__map, &urids_.map_};
    const LV2_Feature unmap = {LV2_URID__unmap, &urids_.unmap_};
    const LV2_Feature* const features[] = {&map, &unmap, nullptr};
    instance_ = lilv_plugin_instantiate(plugin_, 48000.0, features);
    if (instance_ == nullptr) return false;
    lilv_instance_connect_port(instance_, kPortMidiIn, in_.Sequence());
    lilv_instance_connect_port(instance_, kPortMidiOut, out_.Sequence());
    for (std::uint32_t p = kPortFirstParameter; p < kPortCount; ++p) lilv_instance_connect_port(instance_, p, &ports_[p]);
    lilv_instance_activate(instance_);
    LilvNode* const uri = lilv_new_uri(world_, (std::string(kLv2FactoryPresetPrefix) + stem).c_str());
    lilv_world_load_resource(world_, uri);  // the preset's own file, as hosts load it when it is chosen
    LilvState* const state = lilv_state_new_from_world(world_, &urids_.map_, uri);
    lilv_node_free(uri);
    if (state == nullptr) return false;
    const auto setValue = [](const char* symbol, void* host, const void* value, std::uint32_t size, std::uint32_t) {
      for (std::uint32_t p = 0; p < kPortCount; ++p) {
        if (std::strcmp(kLv2Ports[p].symbol, symbol) == 0 && size == sizeof(float)) {
          std::memcpy(&static_cast<PresetHost*>(host)->ports_[p], value, sizeof(float));
        }
      }
    };
    lilv_state_restore(state, instance_, setValue, this, 0, features);
    lilv_state_free(state);
    Run({});
    return true;
  }

  std::vector<Bytes> Run(const std::vector<TimedBytes>& events) {
    in_.Fill(urids_.Map(LV2_ATOM__Sequence), urids_.Map(LV2_MIDI__MidiEvent), events);
    out_.Offer(urids_.Map(LV2_ATOM__Chunk), 1 << 15);
    lilv_instance_run(instance_, 256);
    std::vector<Bytes> sent;
    LV2_ATOM_SEQUENCE_FOREACH(out_.Sequence(), ev) {
      if (ev->body.type != urids_.Map(LV2_MIDI__MidiEvent)) continue;
      const auto* const body = static_cast<const std::uint8_t*>(LV2_ATOM_BODY(&ev->body));
      sent.emplace_back(body, body + ev->body.size);
    }
    return sent;
  }

  // The bank the instance saves through its state interface.
  Bytes SavedBank() {
    const auto* const state =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    struct Saved {
      LV2_URID key;
      Bytes bank;
    } saved{urids_.Map(kLv2StatePackedBankUri), {}};
    const auto store = [](LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t,
                          std::uint32_t) -> LV2_State_Status {
      auto& s = *static_cast<Saved*>(h);
      if (key == s.key && !UnpackBank(value, size, s.bank)) return LV2_STATE_ERR_UNKNOWN;
      return LV2_STATE_SUCCESS;
    };
    state->save(lilv_instance_get_handle(instance_), store, &saved, LV2_STATE_IS_POD, nullptr);
    return saved.bank;
  }

  HostUrids urids_;
  LilvWorld* world_ = nullptr;
  LilvNode* bundle_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  SequenceBuffer in_{1 << 12};
  SequenceBuffer out_{1 << 16};
  std::array<float, kPortCount> ports_{};
};

TEST_F(PresetHost, HostsListEveryFactoryPresetByItsLabel) {
  using Labels = std::set<std::pair<std::string, std::string>>;
  Labels expected;
  for (const FactoryPreset& preset : FactoryPresets()) {
    expected.emplace(std::string(kLv2FactoryPresetPrefix) + preset.stem, preset.label);
  }
  const auto listed = Listed();
  EXPECT_EQ(Labels(listed.begin(), listed.end()), expected);
  EXPECT_EQ(listed.size(), expected.size());
}

struct Routing {
  const char* stem;
  std::vector<TimedBytes> in;
  std::vector<Bytes> out;
};

class FactoryPresetRouting : public PresetHost, public ::testing::WithParamInterface<Routing> {};

// What each preset's name promises, in the block after it was chosen; the host's Thru
// control and the report port show the preset's Thru.
TEST_P(FactoryPresetRouting, RoutesAsItsNameSays) {
  const Routing& routing = GetParam();
  ASSERT_TRUE(Load(routing.stem));
  EXPECT_EQ(Run(routing.in), routing.out);
  EXPECT_EQ(ports_[kPortFirstParameter + 2], 1.0f) << "the host's Thru control";
  EXPECT_EQ(ports_[kPortFirstReport], 1.0f) << "Thru now";
}

INSTANTIATE_TEST_SUITE_P(
    Presets, FactoryPresetRouting,
    ::testing::Values(
        Routing{"mod-wheel-to-expression",
                {{0, {0xB2, 1, 64}}, {1, {0xB0, 7, 100}}, {2, {0x90, 60, 100}}},
                {{0xB2, 11, 64}, {0xB0, 7, 100}, {0x90, 60, 100}}},
        Routing{"one-fader-box-two-synths", {{0, {0xB5, 20, 3}}}, {{0xB0, 20, 3}, {0xB1, 20, 3}}},
        Routing{"all-controllers-to-channel-1", {{0, {0xB9, 74, 9}}, {1, {0x99, 36, 90}}},
                {{0xB0, 74, 9}, {0x99, 36, 90}}},
        // No route; a Program Change switches (and is taken) to another blank program, where
        // notes pass too.
        Routing{"blank-bank", {{0, {0xB0, 1, 64}}, {1, {0xC0, 5}}, {2, {0xB0, 2, 1}}, {3, {0x90, 60, 100}}},
                {{0x90, 60, 100}}}),
    [](const auto& info) {
      std::string name;
      for (const char* c = info.param.stem; *c != 0; ++c) name += *c == '-' ? '_' : *c;
      return name;
    });

// One table, two forms: the .fxb holds the bank the LV2 preset restores, the .fxp its
// program 0, both for this plug-in's id.
TEST_F(PresetHost, TheFxFilesHoldTheBankOfTheLv2Preset) {
  for (const FactoryPreset& preset : FactoryPresets()) {
    SCOPED_TRACE(preset.stem);
    if (instance_ != nullptr) {
      lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
      instance_ = nullptr;
    }
    ASSERT_TRUE(Load(preset.stem));
    const Bytes bank = SavedBank();
    ASSERT_EQ(bank.size(), static_cast<std::size_t>(kBankChunkSize));
    const PresetReadResult fxb = readPresetFile(FxFile(preset.stem, ".fxb"));
    ASSERT_TRUE(fxb.ok) << fxb.error;
    EXPECT_EQ(fxb.preset.type, PresetType::BankChunk);
    EXPECT_EQ(fxb.preset.fxId, kUniqueId);
    EXPECT_TRUE(fxb.preset.chunk == bank);
    const PresetReadResult fxp = readPresetFile(FxFile(preset.stem, ".fxp"));
    ASSERT_TRUE(fxp.ok) << fxp.error;
    EXPECT_EQ(fxp.preset.type, PresetType::ProgramChunk);
    EXPECT_EQ(fxp.preset.fxId, kUniqueId);
    EXPECT_TRUE(fxp.preset.chunk == Bytes(bank.begin(), bank.begin() + sizeof(VSTPluginProgram)));
  }
}

// The VST 2 build loads the files through its own interface, in our host.
TEST(FactoryFxFiles, LoadInTheVst2Build) {
  const HostRun bank = runHost({"preset", VELGATE_PLUGIN_PATH, "--bank", FxFile("mod-wheel-to-expression", ".fxb"),
                                "--show-routes"},
                               {{"DISPLAY", displayWithoutServer()}});
  ASSERT_EQ(bank.exitCode, 0) << bank.err << bank.out;
  for (const char* line : {"Routes of program 0 \"Mod wheel to expression\"", "CC 1 -> CC 11 on the input's channel",
                           "CC 1 -> CC 1 removed"}) {
    EXPECT_TRUE(contains(bank.out, line)) << line << "\n" << bank.out;
  }
  const HostRun program = runHost({"preset", VELGATE_PLUGIN_PATH, "--program",
                                   FxFile("all-controllers-to-channel-1", ".fxp"), "--show-routes"},
                                  {{"DISPLAY", displayWithoutServer()}});
  ASSERT_EQ(program.exitCode, 0) << program.err << program.out;
  EXPECT_TRUE(contains(program.out, "CC 74 -> CC 74 on channel 1")) << program.out;
}

}  // namespace
}  // namespace velgate::testing
