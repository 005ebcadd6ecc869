// run() as a host meets it, in this process: the input atoms routed by the engine and
// written back as MIDI atoms, the control ports applied when they change, input that is no
// MIDI event ignored, a small output buffer filled with whole events only, and no allocation
// on the way.
#include <gtest/gtest.h>

#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "plugin/VSTPlugin.h"
#include "tests/support/AllocationWatch.h"
#include "tests/lv2/RouterInstance.h"

namespace velgate::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> BytesOf(const std::vector<TimedBytes>& events) {
  std::vector<Bytes> out;
  for (const TimedBytes& e : events) out.push_back(e.bytes);
  return out;
}

class Run : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(instance.Router(), nullptr); }
  VSTPlugin& Plugin() { return instance.Router()->Plugin(); }
  void Route(int program, int in, int out, std::uint16_t mask) {
    VSTPluginProgram& p = Plugin().Program(program);
    p.routes[in][out / 32] |= 1u << (out % 32);
    p.channelMasks[in][out] = mask;
  }
  RouterInstance instance;
};

TEST_F(Run, RoutesControllersAndKeepsTheirTimes) {
  Route(0, 1, 74, 0b101);  // controller 1 also to 74 on channels 1 and 3
  const auto out = instance.Run({{3, {0xB1, 1, 64}}, {10, {0xB0, 9, 1}}, {10, {0xC0, 2}}});
  ASSERT_EQ(BytesOf(out), (std::vector<Bytes>{{0xB1, 1, 64}, {0xB0, 74, 64}, {0xB2, 74, 64}, {0xB0, 9, 1}}));
  EXPECT_EQ(out[0].frames, 3);
  EXPECT_EQ(out[3].frames, 10);
  for (const TimedBytes& e : out) EXPECT_EQ(e.type, instance.Midi());
}

// An edit the editor announces to the host (on the UI thread) goes out once, as an empty
// state:StateChanged object at the start of the next block: Ardour marks its session
// modified from what a plug-in sends, not from what its UI sends.
TEST_F(Run, AnEditIsAnnouncedOnceAtTheStartOfTheNextBlock) {
  Plugin().HostCall(audioMasterUpdateDisplay);
  const auto announced = instance.Run({{5, {0xB0, 7, 1}}});
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_EQ(announced[0].frames, 0);
  EXPECT_EQ(announced[0].type, instance.Urids().Map(LV2_ATOM__Object));
  ASSERT_EQ(announced[0].bytes.size(), sizeof(LV2_Atom_Object_Body));
  LV2_Atom_Object_Body body;
  std::memcpy(&body, announced[0].bytes.data(), sizeof body);
  EXPECT_EQ(body.otype, instance.Urids().Map(LV2_STATE__StateChanged));
  EXPECT_EQ(announced[1].bytes, (Bytes{0xB0, 7, 1}));
  EXPECT_EQ(announced[1].frames, 5);
  const auto next = instance.Run({{5, {0xB0, 7, 1}}});
  ASSERT_EQ(next.size(), 1u) << "announced again";
  EXPECT_EQ(next[0].type, instance.Midi());
}

TEST_F(Run, ControlPortsApplyWhenTheyChangeOnly) {
  instance.Run({});
  instance.Control(2) = 1.0f;  // thru
  EXPECT_EQ(BytesOf(instance.Run({{0, {0x90, 60, 100}}})), (std::vector<Bytes>{{0x90, 60, 100}}));
  EXPECT_EQ(Plugin().getParameter(2), 1.0f);
  // The plug-in's own change (the editor's click, a restored state) stands while the port
  // keeps its value.
  Plugin().setParameter(2, 0.0f);
  instance.Run({});
  EXPECT_EQ(Plugin().getParameter(2), 0.0f);
  // A host value out of range is taken as the nearest end.
  instance.Control(4) = 7.0f;  // labels
  instance.Run({});
  EXPECT_EQ(Plugin().getParameter(4), 1.0f);
}

// What a host restores into the ports (Ardour keeps a pressed Reset at 1 and saves it so)
// is no new action: the first block after instantiation, activation or a state restore
// takes the ports as they are. After that each change of Reset or Clear is one press.
TEST_F(Run, RestoredPortsActOnNothingAndEachChangeOfATriggerIsOnePress) {
  auto edited = [&] { return (Plugin().Program(0).routes[5][0] >> 9) & 1u; };
  auto edit = [&] { Route(0, 5, 9, 0); };
  edit();
  instance.Control(0) = 1.0f;  // Reset, left latched by the host
  instance.Control(1) = 1.0f;  // Clear, too
  instance.Control(2) = 1.0f;  // Thru, while program 0 has it off
  instance.Run({});
  EXPECT_EQ(edited(), 1u) << "the first block reset or cleared the routing";
  EXPECT_EQ(Plugin().getParameter(2), 0.0f) << "the first block took the host's Thru over the program's";

  struct Press {
    int port;
    float value;
    bool identity;  // after it: the identity routing (Reset) or none (Clear)
  };
  for (const Press press : {Press{0, 0.0f, true}, Press{0, 1.0f, true}, Press{1, 0.0f, false}, Press{1, 1.0f, false}}) {
    SCOPED_TRACE(::testing::Message() << "port " << press.port << " to " << press.value);
    edit();
    instance.Control(press.port) = press.value;
    instance.Run({});
    EXPECT_EQ(edited(), 0u);
    EXPECT_EQ(Plugin().Program(0).routes[3][0], press.identity ? 1u << 3 : 0u);
    instance.Run({});  // the same value again: nothing more
    edit();
    instance.Run({});
    EXPECT_EQ(edited(), 1u) << "a port that kept its value acted again";
  }

  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again == 0 ? "activation" : "state restore");
    instance.Control(0) = 0.0f;
    instance.Control(2) = 0.0f;
    instance.Run({});  // Reset's change acts here, Thru's turns it off
    edit();
    Plugin().setParameter(2, 1.0f);
    instance.Control(0) = 1.0f;
    if (again == 0) {
      instance.Router()->Deactivate();
      instance.Router()->Activate();
    } else {
      instance.Router()->Restored();
    }
    instance.Run({});
    EXPECT_EQ(edited(), 1u);
    EXPECT_EQ(Plugin().getParameter(2), 1.0f);
  }
}

// The report ports show the switches of the current program, which a Program Change may
// change while the host's input ports keep the values it set.
TEST_F(Run, ReportPortsShowTheCurrentProgramsSwitches) {
  instance.Run({});
  instance.Control(2) = 1.0f;  // thru on in program 0
  instance.Control(3) = 1.0f;  // Program Change switches programs
  instance.Run({});
  EXPECT_EQ(instance.Report(2), 1.0f);
  EXPECT_EQ(instance.Report(3), 1.0f);
  EXPECT_EQ(instance.Report(4), 0.0f);
  instance.Run({{0, {0xC0, 6}}});  // to program 6, whose thru is off
  instance.Run({});
  EXPECT_EQ(instance.Report(2), 0.0f);
  EXPECT_EQ(instance.Report(3), 1.0f) << "Presetchange is in every program";
  EXPECT_TRUE(instance.Run({{0, {0x90, 60, 100}}}).empty()) << "program 6 lets no note through";
}

TEST_F(Run, InputThatIsNoMidiMessageIsIgnored) {
  const LV2_URID other = instance.Urids().Map(LV2_ATOM__Float);
  const auto out = instance.Run({
      {0, {0xB0, 1, 2}, other},     // not a MIDI event
      {1, {}},                      // empty
      {2, {0xB0, 1, 2, 3}},         // too long for a channel message
      {3, {0x01, 2}},               // running status
      {4, {0xF0, 0x7E, 0xF7}},      // system exclusive
      {5, {0xB0, 7, 100}},          // the one real controller
      {900, {0xB0, 8, 1}},          // after the block: moved to its last frame
      {-4, {0xB0, 9, 1}},           // before it: frame 0
  });
  // Out of order, as no host should send it: taken at the frame of the event before it, so
  // the output stays in time order.
  ASSERT_EQ(BytesOf(out), (std::vector<Bytes>{{0xB0, 7, 100}, {0xB0, 8, 1}, {0xB0, 9, 1}}));
  EXPECT_EQ(out[0].frames, 5);
  EXPECT_EQ(out[1].frames, 255);
  EXPECT_EQ(out[2].frames, 255);
}

// A sequence whose size leaves off its last event's padding (the size a host may give),
// or cuts into that event: the whole last event is routed, the cut one is not.
TEST_F(Run, TheLastEventNeedsNoPaddingAndACutOneIsDropped) {
  struct Case {
    const char* name;
    int cut;  // bytes taken off the sequence's size
    std::vector<Bytes> out;
  };
  for (const Case& c : {Case{"padded", 0, {{0xB0, 1, 2}, {0xB0, 3, 4}}},
                        Case{"without its padding", 5, {{0xB0, 1, 2}, {0xB0, 3, 4}}},
                        Case{"its last byte cut", 6, {{0xB0, 1, 2}}},
                        Case{"its header cut", 20, {{0xB0, 1, 2}}}}) {
    SCOPED_TRACE(c.name);
    instance.Prepare({{0, {0xB0, 1, 2}}, {1, {0xB0, 3, 4}}});
    instance.In().Sequence()->atom.size -= static_cast<std::uint32_t>(c.cut);
    instance.RunPrepared(256, 1 << 12);
    EXPECT_EQ(BytesOf(instance.Output()), c.out);
  }
}

// An open editor watches the traffic through a walk of its own: it sends what the walk
// without it sends, and the block's output keeps its place, over blocks of every kind of
// event (controllers fanned out, pedals, notes, Program Changes, system exclusive,
// malformed messages, atoms of another type).
TEST_F(Run, AWatchedBlockSendsWhatAnUnwatchedOneSends) {
  RouterInstance watched;
  ASSERT_NE(watched.Router(), nullptr);
  std::mt19937 random(11);
  const LV2_URID other = instance.Urids().Map(LV2_ATOM__Float);
  for (RouterInstance* router : {&instance, &watched}) {
    router->Run({});
    router->Control(2) = 1.0f;
    router->Control(3) = 1.0f;
    router->Run({});
    VSTPluginProgram& p = router->Router()->Plugin().Program(0);
    for (int cc = 0; cc < 128; cc += 3) {
      const int to = (cc * 5) % 128;
      p.routes[cc][to / 32] |= 1u << (to % 32);
      p.channelMasks[cc][to] = static_cast<std::uint16_t>(cc % 4 == 0 ? 0 : 0x8421 >> (cc % 4));
    }
  }
  watched.Router()->Plugin().activity.Watch(true);
  long sent = 0;
  for (int block = 0; block < 60; ++block) {
    std::vector<TimedBytes> events;
    std::int64_t frame = 0;
    for (int i = 0; i < 50; ++i) {
      frame += static_cast<std::int64_t>(random() % 6);
      const auto channel = static_cast<std::uint8_t>(random() % 16);
      const auto data = static_cast<std::uint8_t>(random() % 128);
      switch (random() % 8) {
        case 0: events.push_back({frame, {static_cast<std::uint8_t>(0x90 | channel), data, 90}}); break;
        case 1: events.push_back({frame, {static_cast<std::uint8_t>(0x80 | channel), data, 0}}); break;
        case 2: events.push_back({frame, {0xC0, static_cast<std::uint8_t>(random() % 3)}}); break;
        case 3: events.push_back({frame, {0xF0, data, 0x01, 0x02, 0xF7}}); break;
        case 4: events.push_back({frame, {0xB0, data, 0x80}}); break;  // malformed
        case 5: events.push_back({frame, {0xB0, data, 1}, other}); break;
        default:
          events.push_back({frame, {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(random() % 2 == 0 ? 64 + random() % 6 : data),
                                    static_cast<std::uint8_t>(random() % 128)}});
          break;
      }
    }
    const auto plain = instance.Run(events);
    const auto seen = watched.Run(events);
    ASSERT_EQ(seen.size(), plain.size()) << "block " << block;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      ASSERT_EQ(seen[i].bytes, plain[i].bytes) << "block " << block << ", event " << i;
      ASSERT_EQ(seen[i].frames, plain[i].frames) << "block " << block << ", event " << i;
    }
    sent += static_cast<long>(plain.size());
  }
  EXPECT_GT(sent, 60L * 20);
  int noted = 0;
  for (int controller = 0; controller < EngineActivity::kControllers; ++controller) {
    noted += watched.Router()->Plugin().activity.TakeOutput(controller) ? 1 : 0;
  }
  EXPECT_GT(noted, 10) << "the watched walk noted what it sent";
}

// An output buffer with room for a few events gets whole events only, none past its end;
// the engine's notes stay tracked, so the next block's note-off still comes.
TEST_F(Run, ASmallOutputBufferHoldsWholeEventsOnly) {
  for (int out = 0; out < 64; ++out) Route(0, 20, out, 0);
  const std::uint32_t capacity = sizeof(LV2_Atom_Sequence_Body) + 5 * 24 + 20;  // five events and a bit
  const auto out = instance.Run({{0, {0xB0, 20, 1}}}, 256, capacity);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_LE(instance.Out().Sequence()->atom.size, capacity);
  for (const TimedBytes& e : out) EXPECT_EQ(e.bytes.size(), 3u);
  // No room even for the sequence header: the buffer is left as the host offered it.
  instance.Run({{0, {0xB0, 20, 1}}}, 256, 4);
  EXPECT_EQ(instance.Out().Sequence()->atom.size, 4u);
  EXPECT_EQ(BytesOf(instance.Run({{0, {0xB0, 21, 9}}})), (std::vector<Bytes>{{0xB0, 21, 9}}));
}

// LV2 sequences are in time order, and so is every output: the release's note-offs, routed
// copies and passed events of a block, over random blocks that switch programs and notes.
TEST_F(Run, EveryOutputSequenceIsInTimeOrder) {
  instance.Run({});  // the first block takes the ports as they are
  instance.Control(2) = 1.0f;
  instance.Control(3) = 1.0f;
  instance.Run({});
  for (int out = 0; out < 8; ++out) Route(0, 30, 90 + out, 0b11);
  std::mt19937 random(5);
  long checked = 0;
  for (int block = 0; block < 200; ++block) {
    std::vector<TimedBytes> events;
    std::int64_t frame = 0;
    for (int i = 0; i < 40; ++i) {
      frame = std::min<std::int64_t>(255, frame + static_cast<std::int64_t>(random() % 12));
      const int kind = static_cast<int>(random() % 10);
      const auto note = static_cast<std::uint8_t>(40 + random() % 20);
      if (kind < 4) {
        events.push_back({frame, {0x90, note, 90}});
      } else if (kind < 6) {
        events.push_back({frame, {0x80, note, 0}});
      } else if (kind < 9) {
        events.push_back({frame, {0xB0, static_cast<std::uint8_t>(kind == 6 ? 30 : random() % 128), 1}});
      } else {
        events.push_back({frame, {0xC0, static_cast<std::uint8_t>(random() % 2)}});  // program 1 has no thru
      }
    }
    const auto out = instance.Run(events);
    for (std::size_t i = 1; i < out.size(); ++i) {
      ASSERT_LE(out[i - 1].frames, out[i].frames) << "block " << block << ", event " << i;
    }
    checked += static_cast<long>(out.size());
  }
  EXPECT_GT(checked, 2000);
}

TEST_F(Run, BlocksWithHeavyTrafficAllocateNothing) {
  instance.Run({});  // the first block takes the ports as they are
  instance.Control(2) = 1.0f;  // thru in program 0
  instance.Control(3) = 1.0f;  // Program Change switches programs
  instance.Run({});
  for (int cc = 0; cc < 64; ++cc) {
    for (int k = 0; k < 4; ++k) Route(0, cc, (cc * 5 + k * 31) % 128, static_cast<std::uint16_t>(0x0111 << k));
  }
  std::vector<std::vector<TimedBytes>> blocks(4);
  for (int kind = 0; kind < 4; ++kind) {
    for (int cc = 0; cc < 64; ++cc) {
      blocks[kind].push_back({cc, {static_cast<std::uint8_t>(0xB0 | (cc % 16)), static_cast<std::uint8_t>(cc), 30}});
    }
    const int notes = kind == 0 ? 24 : kind == 1 ? 12 : kind == 3 ? 24 : 0;
    for (int n = 0; n < notes; ++n) {
      blocks[kind].push_back({100 + n, {static_cast<std::uint8_t>(kind == 0 ? 0x90 : 0x80), static_cast<std::uint8_t>(40 + n), 100}});
    }
    blocks[kind].push_back({200, {0xE0, 0, 64}});
    if (kind == 1) blocks[kind].push_back({210, {0xC0, 1}});  // to a program without thru
    if (kind == 3) blocks[kind].push_back({210, {0xC0, 0}});
  }
  // With no editor, and with an open one watching the traffic for its activity markers.
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "editor watching" : "no editor");
    Plugin().activity.Watch(watched);
    long events = 0;
    {
      AllocationWatch watch;
      for (int round = 0; round < 100; ++round) {
        for (int kind = 0; kind < 4; ++kind) {
          instance.Prepare(blocks[kind]);
          instance.Control(5) = round % 2 == 0 ? 1.0f : 0.0f;  // a port that changes every round
          instance.RunPrepared(256, 1 << 15);
          events += instance.Out().Sequence()->atom.size / 24;
        }
      }
      EXPECT_EQ(watch.Allocations(), 0);
      EXPECT_EQ(watch.Releases(), 0);
    }
    EXPECT_GT(events, 400L * 64 * 4) << "every block fanned its controllers out";
    EXPECT_EQ(Plugin().getProgram(), 0);
    EXPECT_EQ(Plugin().heldNoteCount, 0);
    EXPECT_EQ(Plugin().activity.TakeInput(63) != EngineActivity::kNone, watched);
    EXPECT_EQ(Plugin().activity.TakeOutput((63 * 5) % 128), watched);
  }
}

}  // namespace
}  // namespace velgate::testing
