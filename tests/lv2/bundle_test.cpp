// The bundle as LV2 tools and hosts read it: valid Turtle, listed with its ports, and ports
// that are the code's port list in index, symbol and kind.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/port-props/port-props.h>
#include <lv2/ui/ui.h>

#include <string>

#include "plugin/lv2/Lv2Ports.h"
#include "tests/lv2/Lv2Support.h"

namespace velgate::testing {
namespace {

TEST(Bundle, PassesLv2Validate) {
  // Both files go into one run, so the manifest and the description it refers to are checked
  // together.
  const ToolRun run = RunLv2Tool("lv2_validate '" + Lv2Bundle() + "/manifest.ttl' '" + Lv2Bundle() +
                                 "/velgate-router.ttl'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "Found 0 errors")) << run.output;
  EXPECT_FALSE(contains(run.output, "warning")) << run.output;
}

TEST(Bundle, TurtleParsesWithSordi) {
  // Each file is parsed in its own run, so a failure names the file. The exit code alone decides.
  for (const char* file : {"manifest.ttl", "velgate-router.ttl"}) {
    const ToolRun run = RunLv2Tool("sordi '" + Lv2Bundle() + "/" + file + "' >/dev/null");
    EXPECT_EQ(run.exitCode, 0) << file << ": " << run.output;
  }
}

TEST(Bundle, Lv2lsAndLv2infoListThePluginWithItsPorts) {
  const ToolRun list = RunLv2Tool("lv2ls");
  EXPECT_EQ(list.exitCode, 0);
  // Exact equality works because LV2_PATH holds only the build's folder: a second plug-in, or a
  // message on standard error, would fail the test.
  EXPECT_EQ(list.output, std::string(kRouterUri) + "\n");
  const ToolRun info = RunLv2Tool(std::string("lv2info ") + kRouterUri);
  ASSERT_EQ(info.exitCode, 0) << info.output;
  // The runs of spaces follow lv2info's column layout and must match it exactly.
  for (const char* part : {"Name:              Velgate-Router", "Class:", "http://lv2plug.in/ns/ext/state#interface",
                           "https://velgate-router.org/plugins/router#ui", "ui#X11UI"}) {
    EXPECT_TRUE(contains(info.output, part)) << part << "\n" << info.output;
  }
  for (unsigned i = 0; i < kPortCount; ++i) {
    // The colon closes the number, so "Port 1:" is not found in "Port 10:". The symbol and name
    // checks only ask whether the text occurs somewhere; PortsAreThePortList ties them to their
    // index.
    EXPECT_TRUE(contains(info.output, "Port " + std::to_string(i) + ":")) << i;
    EXPECT_TRUE(contains(info.output, std::string("Symbol:      ") + kLv2Ports[i].symbol)) << i;
    EXPECT_TRUE(contains(info.output, std::string("Name:        ") + kLv2Ports[i].name)) << i;
  }
}

// Every port as lilv reads the Turtle, against the code's list.
TEST(Bundle, PortsAreThePortList) {
  // The bundle is loaded by its path, so this test needs no LV2_PATH and installed plug-ins play
  // no part.
  LilvWorld* const world = lilv_world_new();
  LilvNode* const bundle = lilv_new_file_uri(world, nullptr, (Lv2Bundle() + "/").c_str());
  lilv_world_load_specifications(world);
  lilv_world_load_bundle(world, bundle);
  LilvNode* const uri = lilv_new_uri(world, kRouterUri);
  const LilvPlugin* const plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
  ASSERT_NE(plugin, nullptr);
  // Each node made here belongs to the test and has to be in the list freed at the end.
  auto node = [&](const char* u) { return lilv_new_uri(world, u); };
  LilvNode* const input = node(LV2_CORE__InputPort);
  LilvNode* const output = node(LV2_CORE__OutputPort);
  LilvNode* const control = node(LV2_CORE__ControlPort);
  LilvNode* const atom = node(LV2_ATOM__AtomPort);
  LilvNode* const midi = node(LV2_MIDI__MidiEvent);
  LilvNode* const toggled = node(LV2_CORE__toggled);
  LilvNode* const trigger = node(LV2_PORT_PROPS__trigger);
  LilvNode* const midiPlugin = node(LV2_CORE_PREFIX "MIDIPlugin");
  LilvNode* const type = node(LILV_NS_RDF "type");
  LilvNodes* const types = lilv_plugin_get_value(plugin, type);
  EXPECT_TRUE(lilv_nodes_contains(types, midiPlugin)) << "class lv2:MIDIPlugin";
  lilv_nodes_free(types);

  // Stops here on a different count, since the loop uses each index both for lilv's ports and for
  // kLv2Ports.
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin), static_cast<std::uint32_t>(kPortCount));
  for (std::uint32_t i = 0; i < kPortCount; ++i) {
    SCOPED_TRACE(kLv2Ports[i].symbol);
    const LilvPort* const port = lilv_plugin_get_port_by_index(plugin, i);
    // The symbol node stays the port's own, while the name below is a new node that the caller
    // frees.
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), kLv2Ports[i].symbol);
    LilvNode* const name = lilv_port_get_name(plugin, port);
    EXPECT_STREQ(lilv_node_as_string(name), kLv2Ports[i].name);
    lilv_node_free(name);
    const Lv2PortKind kind = kLv2Ports[i].kind;
    // The kind settles both direction and type. A Report port, for example, must be an output and
    // a control port, and neither an input nor an atom port. Checking both sides of each pair also
    // catches a port declared as both.
    const bool isAtom = kind == Lv2PortKind::MidiIn || kind == Lv2PortKind::MidiOut;
    const bool isOutput = kind == Lv2PortKind::MidiOut || kind == Lv2PortKind::Report;
    EXPECT_EQ(lilv_port_is_a(plugin, port, input), !isOutput);
    EXPECT_EQ(lilv_port_is_a(plugin, port, output), isOutput);
    EXPECT_EQ(lilv_port_is_a(plugin, port, atom), isAtom);
    EXPECT_EQ(lilv_port_is_a(plugin, port, control), !isAtom);
    if (isAtom) {
      EXPECT_TRUE(lilv_port_supports_event(plugin, port, midi));
    }
    // Every control port must be toggled, reports and triggers included, so adding a control with
    // a continuous range means changing this check. A Trigger port carries both properties.
    EXPECT_EQ(lilv_port_has_property(plugin, port, toggled), !isAtom);
    EXPECT_EQ(lilv_port_has_property(plugin, port, trigger), kind == Lv2PortKind::Trigger);
  }
  // The plug-in and its ports belong to the world and are not freed singly. The world goes last,
  // after the nodes made from it.
  for (LilvNode* n : {input, output, control, atom, midi, toggled, trigger, midiPlugin, type, uri, bundle}) {
    lilv_node_free(n);
  }
  lilv_world_free(world);
}

TEST(Bundle, ExportsOnlyTheDescriptors) {
  // nm prints address, type and name, and awk keeps the name. The whole text is compared, in nm's
  // alphabetical order, so one more exported symbol fails the test, as does a missing one.
  const ToolRun run = RunLv2Tool("nm -D --defined-only '" + Lv2Bundle() + "/velgate-router.so' | awk '{print $3}'");
  EXPECT_EQ(run.output, "lv2_descriptor\nlv2ui_descriptor\n");
}

}  // namespace
}  // namespace velgate::testing
