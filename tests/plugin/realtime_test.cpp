// The audio path allocates nothing: every form of operator new and delete is replaced for
// the whole test program (tests/support/AllocationWatch.cpp) by one that counts while a
// thread has armed it, and a burst of blocks with heavy traffic runs armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "tests/plugin/EngineHost.h"
#include "tests/support/AllocationWatch.h"

namespace {

using velgate::testing::AllocationWatch;

// Keeps the compiler from removing an allocation whose result is unused.
void Escape(void* pointer) { asm volatile("" : : "g"(pointer) : "memory"); }

}  // namespace

namespace {

TEST(AllocationWatch, SeesEveryFormOnTheArmedThreadOnly) {
  struct alignas(64) Wide {
    char bytes[64];
  };
  AllocationWatch watch;
  auto* one = new std::string(100, 'x');
  Escape(one);
  delete one;
  auto* many = new int[10];
  Escape(many);
  delete[] many;
  auto* wide = new Wide;
  Escape(wide);
  delete wide;
  auto* quiet = new (std::nothrow) int(3);
  Escape(quiet);
  delete quiet;
  EXPECT_GE(watch.Allocations(), 5);  // the string's text is a second allocation
  EXPECT_GE(watch.Releases(), 5);
}

// A plug-in with the real editor (its notifications are lock-free atomics), a host that
// only counts, and traffic that takes every branch of the path; with the editor open and
// watching the traffic (the activity markers), and closed.
class RealTime : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    host.record = false;
    int status = 0;
    plugin = std::make_unique<VSTPlugin>(&EngineHost::Callback, status);
    plugin->resume();
    const bool editorOpen = GetParam();
    plugin->SetEditorClosed(!editorOpen);
    plugin->activity.Watch(editorOpen);
    plugin->setParameter(3, 1.0f);  // Program Change switches programs
    plugin->setProgram(0);
    plugin->setParameter(2, 1.0f);  // program 0 passes notes; program 1 does not
    VSTPluginProgram& program = plugin->Program(0);
    for (int cc = 0; cc < 64; ++cc) {
      for (int k = 0; k < 4; ++k) {
        const int output = (cc * 5 + k * 31) % 128;
        program.routes[cc][output / 32] |= 1u << (output % 32);
        program.channelMasks[cc][output] = static_cast<std::uint16_t>(0x0111 << k);  // three channels
      }
    }
    // In program 1 controller 100 fills a block: the note-offs of the release it meets are
    // owed and lead the next block.
    for (int output = 0; output < 64; ++output) {
      plugin->Program(1).routes[100][output / 32] |= 1u << (output % 32);
      plugin->Program(1).channelMasks[100][output] = 0xFFFF;
    }
  }

  EngineHost host;
  std::unique_ptr<VSTPlugin> plugin;
};

TEST_P(RealTime, BlocksWithHeavyTrafficAllocateNothing) {
  // Prepared before the watch starts: four kinds of block, taken in turn.
  std::vector<EventList> lists;
  for (int kind = 0; kind < 4; ++kind) {
    std::vector<VstMidiEvent> events;
    for (int cc = 0; cc < 64; ++cc) events.push_back(MakeMidi(0xB0 | (cc % 16), cc, kind * 30));
    // Notes are held in the first block, half of them end in the second, and the switch to
    // a program without thru releases the rest, whose note-offs find the third block full
    // and go out first in the fourth; the fourth block switches back.
    const int notes = kind == 0 ? 24 : kind == 1 ? 12 : kind == 3 ? 24 : 0;
    for (int n = 0; n < notes; ++n) events.push_back(MakeMidi(kind == 0 ? 0x90 : 0x80, 40 + n, 100, n));
    events.push_back(MakeMidi(0xE0, 0, 64));
    events.push_back(MakeMidi(0xA0, 40, 10));
    if (kind == 1) events.push_back(MakeMidi(0xC0, 1, 0));
    if (kind == 2) events.push_back(MakeMidi(0xB0, 100, 1));
    if (kind == 3) events.push_back(MakeMidi(0xC0, 0, 0));
    lists.emplace_back(events);
  }
  float in[2][64] = {};
  float out[2][64] = {};
  float* inputs[2] = {in[0], in[1]};
  float* outputs[2] = {out[0], out[1]};
  long blocks = 0;
  {
    AllocationWatch watch;
    for (int round = 0; round < 100; ++round) {
      for (EventList& list : lists) {
        plugin->processEvents(list.get());
        if (round % 2 == 0) {
          plugin->processReplacing(inputs, outputs, 64);
        } else {
          plugin->process(inputs, outputs, 64);
        }
        ++blocks;
      }
    }
    EXPECT_EQ(watch.Allocations(), 0);
    EXPECT_EQ(watch.Releases(), 0);
  }
  // The burst did route: every block sent, with the controllers fanned out.
  EXPECT_EQ(host.sends.load(), blocks);
  EXPECT_GT(host.sentEvents.load(), blocks * 64);
  EXPECT_EQ(plugin->getProgram(), 0);
  EXPECT_EQ(plugin->heldNoteCount, 0) << "the switch to program 1 released what was held";
  // The open editor's slots saw the traffic; a closed one's stay empty.
  EXPECT_EQ(plugin->activity.TakeInput(100) != EngineActivity::kNone, GetParam());
  EXPECT_EQ(plugin->activity.TakeOutput(63), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Editor, RealTime, ::testing::Values(false, true),  // not Bool(): Xlib takes that name
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "open" : "closed");
                         });

}  // namespace
