// What the engine notes for an open editor while it routes: each input controller a block
// brings (with its channel, the latest one named), each output controller it sends, and
// nothing at all while no editor watches.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/plugin/EngineHost.h"
#include "tests/support/ValueMapCases.h"

namespace {

using velgate::testing::Map;

struct ActivityCase {
  const char* name;
  bool watched;
  std::vector<Midi> in;
  std::map<int, int> inputs;  // controller -> channel (0 to 15)
  std::set<int> outputs;
  int latestController;  // -1: the latest input stays as it was
  int latestChannel;
};

class Activity : public EngineTest, public ::testing::WithParamInterface<ActivityCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetThru(true);
    VSTPluginProgram& program = plugin->CurrentProgram();
    ClearRoutes(program);
    Route(program, 1, 1);           // on its own channel
    Route(program, 1, 11, 0b0011);  // on channels 1 and 2
    Route(program, 20, 21);         // dropped above 63
    ASSERT_TRUE(plugin->SetRouteMap(20 * 128 + 21, Map(0, 63, 0, 127, 0, true)));
  }
};

TEST_P(Activity, NotesWhatArrivedAndWhatWasSent) {
  const ActivityCase& c = GetParam();
  plugin->activity.Watch(c.watched);
  const EngineActivity::Latest before = plugin->activity.LatestInput();
  Block(std::vector<VstMidiEvent>{});  // an empty block notes nothing
  std::vector<VstMidiEvent> events;
  for (const Midi& m : c.in) events.push_back(MakeMidi(m.status, m.data1, m.data2, m.frame));
  const std::vector<Midi> sent = Block(events);

  std::map<int, int> inputs;
  std::set<int> outputs;
  for (int controller = 0; controller < EngineActivity::kControllers; ++controller) {
    const int channel = plugin->activity.TakeInput(controller);
    if (channel != EngineActivity::kNone) inputs[controller] = channel;
    if (plugin->activity.TakeOutput(controller)) outputs.insert(controller);
    EXPECT_EQ(plugin->activity.TakeInput(controller), EngineActivity::kNone) << "a take empties the slot";
    EXPECT_FALSE(plugin->activity.TakeOutput(controller));
  }
  EXPECT_EQ(inputs, c.inputs);
  EXPECT_EQ(outputs, c.outputs);
  const EngineActivity::Latest latest = plugin->activity.LatestInput();
  if (c.latestController < 0) {
    EXPECT_EQ(latest.serial, before.serial);
  } else {
    EXPECT_NE(latest.serial, before.serial);
    EXPECT_EQ(latest.controller, c.latestController);
    EXPECT_EQ(latest.channel, c.latestChannel);
  }
  // Watched or not, the block routes the same.
  std::set<int> sentControllers;
  for (const Midi& m : sent) {
    if ((m.status & 0xF0) == 0xB0) sentControllers.insert(m.data1);
  }
  EXPECT_EQ(sentControllers, c.watched ? c.outputs : sentControllers);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Activity,
    ::testing::Values(
        ActivityCase{"closed_editor_nothing_stored", false, {{0xB2, 1, 64}}, {}, {}, -1, 0},
        ActivityCase{"own_channel_and_fanned_out", true, {{0xB2, 1, 64}}, {{1, 2}}, {1, 11}, 1, 2},
        ActivityCase{"dropped_by_its_map", true, {{0xB0, 20, 100}}, {{20, 0}}, {}, 20, 0},
        ActivityCase{"mapped_and_sent", true, {{0xBF, 20, 10}}, {{20, 15}}, {21}, 20, 15},
        ActivityCase{"without_routes", true, {{0xB0, 5, 1}}, {{5, 0}}, {}, 5, 0},
        ActivityCase{"the_later_is_latest", true, {{0xB0, 5, 1}, {0xB3, 1, 9, 2}}, {{1, 3}, {5, 0}}, {1, 11}, 1, 3},
        ActivityCase{"no_controllers", true, {{0x90, 60, 100}, {0x80, 60, 0}, {0xC0, 2, 0}, {0xE0, 0, 64}}, {}, {}, -1,
                     0}),
    [](const ::testing::TestParamInfo<ActivityCase>& info) { return std::string(info.param.name); });

}  // namespace
