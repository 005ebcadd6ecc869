// Only valid MIDI leaves the LV2 build: the built bundle loaded by lilv, as hosts load it,
// is played events that are not one complete, well-formed message, and none of them comes
// out, not even repaired; system exclusive and the other system messages pass with Thru on,
// as notes do, and not with it off.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <string>
#include <vector>

#include "tests/lv2/Lv2Support.h"
#include "tests/lv2/RouterInstance.h"

namespace velgate::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The built bundle's plug-in, every port connected: the sequences to buffers of the test's,
// each control to a value of its own.
class BundleRouter {
 public:
  BundleRouter() : in_(1 << 14), out_(1 << 14) {
    world_ = lilv_world_new();
    LilvNode* const bundle = lilv_new_file_uri(world_, nullptr, (Lv2Bundle() + "/").c_str());
    LilvNode* const uri = lilv_new_uri(world_, kRouterUri);
    lilv_world_load_specifications(world_);
    lilv_world_load_bundle(world_, bundle);
    const LilvPlugin* const plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    lilv_node_free(bundle);
    if (plugin == nullptr) return;
    const LV2_Feature map = {LV2_URID__map, &urids_.map_};
    const LV2_Feature unmap = {LV2_URID__unmap, &urids_.unmap_};
    const LV2_Feature* const features[] = {&map, &unmap, nullptr};
    instance_ = lilv_plugin_instantiate(plugin, 48000.0, features);
    if (instance_ == nullptr) return;
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    controls_.assign(ports, 0.0f);
    LilvNode* const atomPort = lilv_new_uri(world_, LV2_ATOM__AtomPort);
    LilvNode* const inputPort = lilv_new_uri(world_, LV2_CORE__InputPort);
    LilvNode* const thru = lilv_new_string(world_, "thru");
    for (std::uint32_t i = 0; i < ports; ++i) {
      const LilvPort* const port = lilv_plugin_get_port_by_index(plugin, i);
      if (lilv_port_is_a(plugin, port, atomPort)) {
        lilv_instance_connect_port(instance_, i, lilv_port_is_a(plugin, port, inputPort) ? in_.Sequence() : out_.Sequence());
      } else {
        lilv_instance_connect_port(instance_, i, &controls_[i]);
      }
    }
    thru_ = lilv_port_get_index(plugin, lilv_plugin_get_port_by_symbol(plugin, thru));
    lilv_node_free(thru);
    lilv_node_free(inputPort);
    lilv_node_free(atomPort);
    lilv_instance_activate(instance_);
    Run({});  // the first block takes the ports as the host restored them
  }
  ~BundleRouter() {
    if (instance_ != nullptr) {
      lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
    }
    lilv_world_free(world_);
  }
  BundleRouter(const BundleRouter&) = delete;
  BundleRouter& operator=(const BundleRouter&) = delete;

  bool Ok() const { return instance_ != nullptr; }

  void SetThru(bool on) {
    controls_[thru_] = on ? 1.0f : 0.0f;
    Run({});
  }

  // One block; the MIDI messages it sent, in order.
  std::vector<Bytes> Run(const std::vector<TimedBytes>& events) {
    const LV2_URID midi = urids_.Map(LV2_MIDI__MidiEvent);
    in_.Fill(urids_.Map(LV2_ATOM__Sequence), midi, events);
    out_.Offer(urids_.Map(LV2_ATOM__Chunk), static_cast<std::uint32_t>(out_.Bytes()));
    lilv_instance_run(instance_, 256);
    std::vector<Bytes> sent;
    LV2_Atom_Sequence* const seq = out_.Sequence();
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
      if (ev->body.type != midi) continue;
      const auto* const body = static_cast<const std::uint8_t*>(LV2_ATOM_BODY(&ev->body));
      sent.emplace_back(body, body + ev->body.size);
    }
    return sent;
  }

 private:
  HostUrids urids_;
  LilvWorld* world_ = nullptr;
  LilvInstance* instance_ = nullptr;
  std::vector<float> controls_;
  std::uint32_t thru_ = 0;
  SequenceBuffer in_;
  SequenceBuffer out_;
};

struct Malformed {
  const char* what;
  Bytes bytes;
};

const Malformed kMalformed[] = {
    {"empty", {}},
    {"controller cut short", {0xB0, 0x0C}},
    {"controller data byte with its top bit", {0xB0, 0x81, 0x40}},
    {"status byte among a controller's data", {0xB0, 0x0D, 0xC0}},
    {"controller run on", {0xB0, 0x07, 0x40, 0x01}},
    {"running status", {0x0D, 0x40}},
    {"note-on cut short", {0x90, 0x3C}},
    {"note-off with a status byte for its velocity", {0x80, 0x3C, 0x90}},
    {"program change without its number", {0xC0}},
    {"program change run on", {0xC0, 0x01, 0x02}},
    {"pitch bend with a high data byte", {0xE0, 0x00, 0x80}},
    {"channel pressure run on", {0xD0, 0x10, 0x10}},
    {"song position cut short", {0xF2, 0x10}},
    {"clock with a data byte", {0xF8, 0x00}},
    {"end of exclusive alone", {0xF7}},
    {"system exclusive without its end", {0xF0, 0x7E, 0x01}},
    {"system exclusive with a high data byte", {0xF0, 0x7E, 0x81, 0xF7}},
    {"system exclusive with a status byte inside", {0xF0, 0x7E, 0x90, 0xF7}},
    {"system exclusive run on", {0xF0, 0x7E, 0xF7, 0x01}},
};

TEST(Lv2Malformed, NoMalformedEventComesOutWithThruOnOrOff) {
  BundleRouter router;
  ASSERT_TRUE(router.Ok());
  // The block goes on after a dropped event: the controller behind it passes.
  const Bytes after = {0xB0, 0x07, 0x64};
  for (const bool thru : {true, false}) {
    router.SetThru(thru);
    for (const Malformed& m : kMalformed) {
      SCOPED_TRACE(std::string(m.what) + (thru ? ", Thru on" : ", Thru off"));
      EXPECT_EQ(router.Run({{3, m.bytes}, {4, after}}), std::vector<Bytes>{after});
    }
  }
}

TEST(Lv2Malformed, SystemExclusiveAndSystemMessagesPassOnlyWithThru) {
  BundleRouter router;
  ASSERT_TRUE(router.Ok());
  const std::vector<Bytes> system = {
      {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},  // identity request
      {0xF0, 0xF7},                          // nothing between start and end
      {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x01, 0x02, 0x03, 0xF7},  // longer than an atom's padding
      {0xF8}, {0xFA}, {0xF2, 0x10, 0x02}, {0xF1, 0x35}, {0xF3, 0x04}, {0xF6},
  };
  std::vector<TimedBytes> played;
  for (const Bytes& b : system) played.push_back({static_cast<std::int64_t>(played.size()), b});
  played.push_back({20, {0xB0, 0x07, 0x01}});
  std::vector<Bytes> all = system;
  all.push_back({0xB0, 0x07, 0x01});
  router.SetThru(true);
  EXPECT_EQ(router.Run(played), all);
  router.SetThru(false);
  EXPECT_EQ(router.Run(played), (std::vector<Bytes>{{0xB0, 0x07, 0x01}}));
}

}  // namespace
}  // namespace velgate::testing
