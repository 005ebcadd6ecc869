// The real-time path: what the host gets back for the events of a block, in which order,
// and what happens to notes, program changes, the release of held notes and the audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include "tests/plugin/EngineHost.h"

namespace {

using Routing = EngineTest;

TEST_F(Routing, ControllerFansOutByAscendingOutputThenChannel) {
  VSTPluginProgram& program = plugin->CurrentProgram();
  ClearRoutes(program);
  Route(program, 7, 10);
  Route(program, 7, 11, 0b101);  // channels 1 and 3
  const std::vector<Midi> expected = {{0xB2, 10, 100}, {0xB0, 11, 100}, {0xB2, 11, 100}};
  EXPECT_EQ(Block({{0xB2, 7, 100}}), expected);
}

// Every way the routing changes after a block was routed reaches the next block: the host's
// chunks, Reset and Clear, paste, and edits made in place and noted, as the editor makes them.
// Controller 5 goes to 5 (the identity routing) before each change.
TEST_F(Routing, EveryChangeOfTheRoutingReachesTheNextBlock) {
  const auto record = [] {  // a program routing 5 to 9 on channel 2
    VSTPluginProgram program{};
    program.routes[5][0] = 1u << 9;
    program.channelMasks[5][9] = 0b10;
    program.selectedCell = kNoCell;
    return program;
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<Midi> routed;
  };
  const std::vector<Case> cases = {
      {"Clear", [&] { plugin->setParameter(1, 1.0f); }, {}},
      {"Reset after a routed Clear",
       [&] {
         plugin->setParameter(1, 1.0f);
         Block();
         plugin->setParameter(0, 1.0f);
       },
       {{0xB0, 5, 9}}},
      {"a program chunk",
       [&] {
         VSTPluginProgram program = record();
         plugin->setChunk(&program, kProgramChunkSize, true);
       },
       {{0xB1, 9, 9}}},
      {"a bank chunk",
       [&] {
         std::vector<VSTPluginProgram> bank(kBankProgramCount, record());
         plugin->setChunk(bank.data(), kBankChunkSize, false);
       },
       {{0xB1, 9, 9}}},
      {"paste",
       [&] {
         plugin->setProgram(1);
         ClearRoutes(plugin->CurrentProgram());
         Route(plugin->CurrentProgram(), 5, 9, 0b10);
         plugin->copySelProgram();
         plugin->setProgram(0);
         Block();
         plugin->pasteSelProgram();
       },
       {{0xB1, 9, 9}}},
      {"a mask of the one route", [&] { Route(plugin->CurrentProgram(), 5, 5, 0b100); }, {{0xB2, 5, 9}}},
      {"a second route", [&] { Route(plugin->CurrentProgram(), 5, 3); }, {{0xB0, 3, 9}, {0xB0, 5, 9}}},
      {"a third route, then two taken away",
       [&] {
         VSTPluginProgram& program = plugin->CurrentProgram();
         Route(program, 5, 3);
         Route(program, 5, 66, 0b11);
         EXPECT_EQ(Block({{0xB0, 5, 9}}), (std::vector<Midi>{{0xB0, 3, 9}, {0xB0, 5, 9}, {0xB0, 66, 9}, {0xB1, 66, 9}}));
         program.routes[5][0] = 0;
         plugin->routingEdits.Note();
       },
       {{0xB0, 66, 9}, {0xB1, 66, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plugin.reset();
    SetUp();
    ASSERT_EQ(Block({{0xB0, 5, 9}}), (std::vector<Midi>{{0xB0, 5, 9}}));
    c.change();
    EXPECT_EQ(Block({{0xB0, 5, 9}}), c.routed);
  }
}

TEST_F(Routing, ControllerCopiesKeepEveryOtherByteOfTheirEvent) {
  VSTPluginProgram& program = plugin->CurrentProgram();
  ClearRoutes(program);
  Route(program, 3, 90, 0x8000);  // channel 16
  VstMidiEvent event = MakeMidi(0xB4, 3 | 0x80, 0xFF, 17);  // top bits set on both data bytes
  event.flags = 1;
  event.noteLength = 5;
  event.noteOffset = 6;
  event.detune = -3;
  event.noteOffVelocity = 9;
  event.midiData[3] = 42;
  ASSERT_EQ(Block({event}).size(), 1u);
  VstMidiEvent expected = event;
  expected.midiData[0] = static_cast<char>(0xBF);
  expected.midiData[1] = 90;
  EXPECT_EQ(std::memcmp(&lastRaw[0], &expected, sizeof expected), 0);
}

TEST_F(Routing, IdentityRoutingPassesControllersUnchangedWithThruOnAndOff) {
  const std::vector<Midi> controllers = {{0xB0, 0, 0}, {0xB0, 7, 100}, {0xB5, 64, 127}, {0xBF, 127, 1}, {0xB9, 31, 64}};
  for (const bool thru : {false, true}) {
    SCOPED_TRACE(thru ? "thru on" : "thru off");
    SetThru(thru);
    Block();  // lets a release requested by the switch run out
    Block();
    for (const Midi& m : controllers) EXPECT_EQ(Block({m}), std::vector<Midi>{m});
  }
}

TEST_F(Routing, ControllerWithoutRoutesProducesNothing) {
  ClearRoutes(plugin->CurrentProgram());
  EXPECT_TRUE(Block({{0xB0, 7, 100}}).empty());
  EXPECT_EQ(host.sends.load(), 0) << "an empty block is not sent";
}

TEST_F(Routing, EveryOtherKindPassesUnchangedOnlyWithThru) {
  const Midi others[] = {
      {0xA3, 60, 50},  // key pressure
      {0xD1, 70, 0},   // channel pressure
      {0xE0, 0, 64},   // pitch bend
      {0xF8, 0, 0},    // clock
      {0xF2, 10, 3},   // song position
      {0xC4, 5, 0},    // program change while presetChange is off
      {0x40, 1, 2},    // a data byte where a status belongs
  };
  for (const Midi& m : others) {
    SCOPED_TRACE(::testing::PrintToString(m));
    SetThru(false);
    EXPECT_TRUE(Block({m}).empty());
    SetThru(true);
    Block();
    Block();
    EXPECT_EQ(Block({m}), std::vector<Midi>{m});
  }
}

TEST_F(Routing, NotesAreDroppedWithThruOff) {
  EXPECT_TRUE(Block({{0x90, 60, 100}, {0x80, 60, 0}, {0x91, 61, 1}}).empty());
  EXPECT_EQ(plugin->heldNoteCount, 0);
}

TEST_F(Routing, HeldNotesPassOnceAndTheirNoteOffsAreRewritten) {
  SetThru(true);
  struct Step {
    Midi in;
    std::vector<Midi> out;
  };
  const Step steps[] = {
      {{0x90, 60, 100}, {{0x90, 60, 100}}},
      {{0x90, 60, 90}, {}},              // already held
      {{0x91, 60, 90}, {{0x91, 60, 90}}},  // the same note on another channel is another note
      {{0x90, 60, 0}, {{0x80, 60, 0}}},  // a note-on with velocity 0 releases it as a note-off
      {{0x80, 60, 64}, {}},              // nothing held any more
      {{0x81, 60, 33}, {{0x81, 60, 0}}},
      {{0x82, 5, 0}, {}},                // never passed on
      {{0x90, 60 | 0x80, 1}, {{0x90, 188, 1}}},  // the note number is read without its top bit
      {{0x80, 60, 0}, {{0x80, 60, 0}}},
  };
  for (const Step& step : steps) EXPECT_EQ(Block({step.in}), step.out) << ::testing::PrintToString(step.in);
  EXPECT_EQ(plugin->heldNoteCount, 0);
}

TEST_F(Routing, NoteOffKeepsTheRestOfItsEvent) {
  SetThru(true);
  Block({{0x93, 40, 100}});
  VstMidiEvent off = MakeMidi(0x93, 40, 0, 12);
  off.detune = 7;
  off.noteOffVelocity = 80;
  Block({off});
  ASSERT_EQ(lastRaw.size(), 1u);
  EXPECT_EQ(MidiOf(lastRaw[0]), (Midi{0x83, 40, 0}));
  EXPECT_EQ(lastRaw[0].deltaFrames, 12);
  EXPECT_EQ(lastRaw[0].detune, 7);
  EXPECT_EQ(lastRaw[0].noteOffVelocity, 80);
}

TEST_F(Routing, The257thHeldNoteIsDropped) {
  SetThru(true);
  std::vector<VstMidiEvent> notes;
  for (int n = 0; n < 257; ++n) notes.push_back(MakeMidi(0x90 | (n / 128), n % 128, 100));
  notes.push_back(MakeMidi(0x92, 0, 100));
  EXPECT_EQ(Block(notes).size(), 256u);
  EXPECT_EQ(plugin->heldNoteCount, 256);
  // Releasing one makes room for the next.
  EXPECT_EQ(Block({{0x80, 0, 0}, {0x92, 0, 100}}), (std::vector<Midi>{{0x80, 0, 0}, {0x92, 0, 100}}));
}

// Holding many notes and releasing them in another order keeps the table exact: the lowest
// free entry is reused and the release walks the entries in their order.
TEST_F(Routing, ReleaseFollowsTheEntryOrderAfterNotesCameAndWent) {
  SetThru(true);
  Block({{0x90, 10, 100}, {0x90, 11, 100}, {0x90, 12, 100}, {0x90, 13, 100}});
  Block({{0x80, 11, 0}, {0x80, 10, 0}});
  Block({{0x91, 20, 100}, {0x91, 21, 100}});  // entries 0 and 1 again, in this order
  SetThru(false);
  Block();
  EXPECT_EQ(Block(), (std::vector<Midi>{{0x81, 20, 0}, {0x81, 21, 0}, {0x80, 12, 0}, {0x80, 13, 0}}));
}

TEST_F(Routing, ProgramChangeSwitchesProgramsWhenPresetChangeIsOn) {
  SetPresetChange(true);
  ClearRoutes(plugin->Program(3));
  Route(plugin->Program(3), 7, 8);
  // The events after the switch use program 3 within the same block.
  EXPECT_EQ(Block({{0xB0, 7, 1}, {0xC0, 3, 0}, {0xB0, 7, 2}}), (std::vector<Midi>{{0xB0, 7, 1}, {0xB0, 8, 2}}));
  EXPECT_EQ(plugin->getProgram(), 3);
  struct Case {
    Midi in;
    int program;
  };
  const Case cases[] = {
      {{0xC5, 12, 0}, 3},          // no such program: consumed, no effect
      {{0xC0, 9, 0}, 9},
      {{0xC0, 0x80 | 2, 0}, 2},    // read without the top bit
      {{0xC1, 127, 0}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Block({c.in}).empty()) << ::testing::PrintToString(c.in);
    EXPECT_EQ(plugin->getProgram(), c.program);
  }
}

TEST_F(Routing, ProgramChangeWithPresetChangeOffPassesOnlyWithThru) {
  EXPECT_TRUE(Block({{0xC0, 3, 0}}).empty());
  SetThru(true);
  EXPECT_EQ(Block({{0xC0, 3, 0}}), (std::vector<Midi>{{0xC0, 3, 0}}));
  EXPECT_EQ(plugin->getProgram(), 0);
}

TEST_F(Routing, ProgramChangeToAProgramWithoutThruReleasesHeldNotes) {
  SetThru(true);
  SetPresetChange(true);
  Block({{0x90, 60, 100}});
  EXPECT_EQ(Block({{0xC0, 1, 0}}), std::vector<Midi>{});
  EXPECT_EQ(Block(), (std::vector<Midi>{{0x80, 60, 0}}));
}

TEST_F(Routing, ReleaseOfHeldNotesTakesThreeBlocks) {
  SetThru(true);
  Block({{0x90, 60, 100}, {0x93, 64, 90}});
  SetThru(false);
  ASSERT_TRUE(plugin->releaseRequested.load());
  // First block: its own results are sent; the note-offs are queued at its end.
  EXPECT_EQ(Block({{0xB0, 1, 2}, {0x90, 70, 100}}), (std::vector<Midi>{{0xB0, 1, 2}}));
  EXPECT_TRUE(plugin->releaseIssued.load());
  EXPECT_EQ(plugin->heldNoteCount, 0);
  // Second block: its own results, then the note-offs; the request ends.
  SetThru(true);
  EXPECT_EQ(Block({{0xB0, 3, 4}, {0x90, 71, 100}}),
            (std::vector<Midi>{{0xB0, 3, 4}, {0x80, 60, 0}, {0x83, 64, 0}}));
  EXPECT_FALSE(plugin->releaseRequested.load());
  EXPECT_FALSE(plugin->releaseIssued.load());
  // Third block: notes pass again.
  EXPECT_EQ(Block({{0x90, 72, 100}}), (std::vector<Midi>{{0x90, 72, 100}}));
}

TEST_F(Routing, ReleaseNoteOffsAreBlankEventsApartFromTheirMessage) {
  SetThru(true);
  VstMidiEvent on = MakeMidi(0x95, 50, 100, 33);
  on.detune = 4;
  Block({on});
  SetThru(false);
  Block();
  Block();
  ASSERT_EQ(lastRaw.size(), 1u);
  VstMidiEvent expected = MakeMidi(0x85, 50, 0);
  EXPECT_EQ(std::memcmp(&lastRaw[0], &expected, sizeof expected), 0);
}

TEST_F(Routing, SuspendedBlocksTouchNothingAndKeepTheQueue) {
  plugin->suspend();
  float in[2][2] = {{1, 2}, {3, 4}};
  float out[2][2] = {{9, 9}, {9, 9}};
  float* inputs[2] = {in[0], in[1]};
  float* outputs[2] = {out[0], out[1]};
  Queue(Events({{0xB0, 7, 1}, {0xB0, 8, 2}}));
  plugin->processReplacing(inputs, outputs, 2);
  plugin->process(inputs, outputs, 2);
  EXPECT_EQ(host.sends.load(), 0);
  EXPECT_EQ(out[0][0], 9.0f);
  EXPECT_EQ(out[1][1], 9.0f);
  EXPECT_EQ(plugin->inQueue.size(), 2);
  plugin->resume();
  EXPECT_EQ(RunBlock(), (std::vector<Midi>{{0xB0, 7, 1}, {0xB0, 8, 2}}));
}

TEST_F(Routing, ProcessAddsAndProcessReplacingOverwrites) {
  float in[2][3] = {{1, 2, 3}, {-1, -2, -3}};
  float* inputs[2] = {in[0], in[1]};
  struct Case {
    bool replacing;
    VstInt32 frames;
    float left[3];
    float right[3];
  };
  const Case cases[] = {
      {true, 3, {1, 2, 3}, {-1, -2, -3}},
      {false, 3, {11, 12, 13}, {9, 8, 7}},
      {true, 2, {1, 2, 10}, {-1, -2, 10}},
      {false, 0, {10, 10, 10}, {10, 10, 10}},
      {true, -5, {10, 10, 10}, {10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.replacing ? "replacing " : "adding ") << c.frames);
    float out[2][3] = {{10, 10, 10}, {10, 10, 10}};
    float* outputs[2] = {out[0], out[1]};
    if (c.replacing) {
      plugin->processReplacing(inputs, outputs, c.frames);
    } else {
      plugin->process(inputs, outputs, c.frames);
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(out[0][i], c.left[i]);
      EXPECT_EQ(out[1][i], c.right[i]);
    }
  }
}

TEST_F(Routing, InPlaceBuffersStayIntact) {
  float left[3] = {1, 2, 3};
  float right[3] = {4, 5, 6};
  float* buffers[2] = {left, right};
  plugin->processReplacing(buffers, buffers, 3);
  EXPECT_EQ(left[2], 3.0f);
  plugin->process(buffers, buffers, 3);
  EXPECT_EQ(right[0], 8.0f);
}

TEST_F(Routing, MissingBuffersTouchNoSamplesButStillRouteMidi) {
  float in[3] = {1, 2, 3};
  float out[3] = {0, 0, 0};
  float* inputs[2] = {in, nullptr};
  float* outputs[2] = {nullptr, out};
  Queue(Events({{0xB0, 1, 1}}));
  plugin->processReplacing(inputs, outputs, 3);
  EXPECT_EQ(out[0], 0.0f);
  Queue(Events({{0xB0, 2, 2}}));
  plugin->process(nullptr, nullptr, 3);
  Queue(Events({{0xB0, 3, 3}}));
  plugin->processReplacing(inputs, nullptr, std::numeric_limits<VstInt32>::min());
  EXPECT_EQ(host.sends.load(), 3);
}

TEST_F(Routing, HostileEventListsQueueNothingOrOnlyTheirMidiEvents) {
  EXPECT_EQ(plugin->processEvents(nullptr), 0);
  std::vector<VstMidiEvent> events = Events({{0xB0, 1, 1}, {0xB0, 2, 2}, {0xB0, 3, 3}, {0xB0, 4, 4}});
  events[2].type = kVstSysExType;
  EventList list(events);
  list.Pointers()[1] = nullptr;
  for (const VstInt32 count : {-1, std::numeric_limits<VstInt32>::min(), VSTPlugin::kMaxListedEvents + 1,
                               std::numeric_limits<VstInt32>::max()}) {
    list.get()->numEvents = count;
    EXPECT_EQ(plugin->processEvents(list.get()), 0);
    EXPECT_EQ(plugin->inQueue.size(), 0) << count;
  }
  list.get()->numEvents = 4;
  plugin->processEvents(list.get());
  EXPECT_EQ(RunBlock(), (std::vector<Midi>{{0xB0, 1, 1}, {0xB0, 4, 4}}));
}

TEST_F(Routing, FullQueuesDropWhatDoesNotFit) {
  // inQueue: 1024 events wait; the rest of the list is dropped.
  std::vector<VstMidiEvent> many;
  for (int i = 0; i < 1100; ++i) many.push_back(MakeMidi(0xB0, i % 128, i % 128));
  Queue(many);
  EXPECT_EQ(plugin->inQueue.size(), 1024);
  EXPECT_EQ(RunBlock().size(), 1024u);
  // outQueue: one controller to all 128 outputs on all 16 channels makes 2048 copies.
  VSTPluginProgram& program = plugin->CurrentProgram();
  for (int c = 0; c < 128; ++c) Route(program, 5, c, 0xFFFF);
  const std::vector<Midi> sent = Block({{0xB0, 5, 9}});
  ASSERT_EQ(sent.size(), 1024u);
  EXPECT_EQ(sent.front(), (Midi{0xB0, 0, 9}));
  EXPECT_EQ(sent.back(), (Midi{0xBF, 63, 9}));
}

// A note event that finds outQueue full is not lost to the held-note table: a note-on the
// host never saw is not held (it would block the next one as a repeat), and a note-off
// that does not fit stays owed.
TEST_F(Routing, NoteOnThatFindsNoRoomIsNotHeld) {
  SetThru(true);
  VSTPluginProgram& program = plugin->CurrentProgram();
  for (int c = 0; c < 64; ++c) Route(program, 5, c, 0xFFFF);  // exactly fills outQueue
  EXPECT_EQ(Block({{0xB0, 5, 1}, {0x90, 60, 100}}).size(), 1024u);
  EXPECT_EQ(plugin->heldNoteCount, 0);
  EXPECT_EQ(Block({{0x90, 60, 100}}), (std::vector<Midi>{{0x90, 60, 100}}));
}

TEST_F(Routing, ReleasedNoteOffsThatFindNoRoomWaitForTheNextBlock) {
  SetThru(true);
  Block({{0x90, 60, 100}, {0x91, 61, 100}});
  SetThru(false);
  Block();  // queues the two note-offs
  VSTPluginProgram& program = plugin->CurrentProgram();
  for (int c = 0; c < 64; ++c) Route(program, 5, c, 0xFFFF);
  program.channelMasks[5][63] = 0x7FFF;  // 1023 copies: room for one note-off
  plugin->routingEdits.Note();
  const std::vector<Midi> full = Block({{0xB0, 5, 1}});
  ASSERT_EQ(full.size(), 1024u);
  EXPECT_EQ(full.back(), (Midi{0x80, 60, 0}));
  EXPECT_EQ(Block(), (std::vector<Midi>{{0x81, 61, 0}}));
}

// Blocks that fill outQueue to the last slot around a release. Controller 5 fans out to
// outputs 0 to 63 on all 16 channels, 1024 copies; controller 4 to the same but for the
// last channel of output 63, 1023 copies; controller 3 to outputs 0 to 61 on all channels
// and 62 on the first eight, 1000 copies. Every other controller keeps the identity route.
constexpr int FanOutSize(int controller) { return controller == 5 ? 1024 : controller == 4 ? 1023 : 1000; }

// The first n copies of such a fan-out with this value, in the order they leave.
std::vector<Midi> Fan(int n, int value) {
  std::vector<Midi> copies;
  for (int i = 0; i < n; ++i) copies.push_back({0xB0 | (i % 16), i / 16, value});
  return copies;
}

class FullBlocks : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    for (int p = 0; p < kBankProgramCount; ++p) {
      for (int c = 0; c < 64; ++c) {
        Route(plugin->Program(p), 5, c, 0xFFFF);
        Route(plugin->Program(p), 4, c, c == 63 ? 0x7FFF : 0xFFFF);
        if (c < 63) Route(plugin->Program(p), 3, c, c == 62 ? 0x00FF : 0xFFFF);
      }
    }
  }

  // A fresh plug-in for the next of several runs.
  void Restart() {
    plugin.reset();
    SetUp();
  }
};

// What the host is sent when a release meets full blocks: a note-off owed to the host goes
// out first in the next block, notes stay dropped until the last owed one is sent, and a
// note-on never reaches the host ahead of the old note-off of its note.
TEST_F(FullBlocks, OwedNoteOffsLeadTheNextBlockAndHoldNotesBack) {
  enum Change { kThruOn, kThruOff, kProgram0, kProgram1 };  // program 1 passes no notes
  struct Piece {  // one event, or the first `fan` copies of the full fan-out
    Piece(Midi m) : midi(m) {}
    Piece(int copies, int value) : midi{0xB0, 0, value}, fan(copies) {}
    Midi midi;
    int fan = 0;
  };
  struct Step {
    std::vector<Change> before;
    std::vector<Midi> in;
    std::vector<Piece> out;
  };
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
  };
  const Midi on60{0x90, 60, 100}, on61{0x91, 61, 100}, off60{0x80, 60, 0}, off61{0x81, 61, 0};
  const Midi full{0xB0, 5, 1}, fullButOne{0xB0, 4, 2}, cc7{0xB0, 7, 7}, cc8{0xB0, 8, 8}, cc9{0xB0, 9, 9};
  const auto at = [](Midi m, int frame) {
    m.frame = frame;
    return m;
  };
  const Sequence sequences[] = {
      {"everything fits: own results first, then the release",
       {{{kThruOn}, {on60}, {on60}},
        {{kThruOff}, {cc7}, {cc7}},
        {{kThruOn}, {cc7, on61}, {cc7, off60}},
        {{}, {on61}, {on61}}}},
      {"no room for the note-off, then a note-on of the same note",
       {{{kThruOn}, {on60}, {on60}},
        {{kThruOff}, {}, {}},
        {{kThruOn}, {full}, {{1024, 1}}},
        {{}, {on60, cc7}, {off60, cc7}},
        {{}, {on60}, {on60}}}},
      {"room for one of two note-offs",
       {{{kThruOn}, {on60, on61}, {on60, on61}},
        {{kThruOff}, {}, {}},
        {{kThruOn}, {fullButOne}, {{1023, 2}, off60}},
        {{}, {on61, cc7}, {off61, cc7}},
        {{}, {on61}, {on61}}}},
      {"program switch",
       {{{kThruOn}, {on60}, {on60}},
        {{kProgram1}, {full}, {{1024, 1}}},
        {{}, {full}, {{1024, 1}}},
        {{kProgram0}, {on60, full}, {off60, {1023, 1}}},
        {{}, {on60}, {on60}}}},
      {"six full blocks in a row",
       {{{kThruOn}, {on60, on61}, {on60, on61}},
        {{kThruOff}, {full, on60}, {{1024, 1}}},
        {{}, {full, on60}, {{1024, 1}}},
        {{}, {full, on60}, {off60, off61, {1022, 1}}},
        {{kThruOn}, {full, on60}, {{1024, 1}}},  // no room for the note-on: not held
        {{}, {full, on60}, {{1024, 1}}},
        {{}, {full, on60}, {{1024, 1}}},
        {{}, {on60}, {on60}}}},
      // Every block leaves in time order; events of the same frame keep the order they came in.
      {"release note-offs after the results of frame 0, before later ones",
       {{{kThruOn}, {on60}, {on60}},
        {{kThruOff}, {}, {}},
        {{kThruOn}, {at(cc7, 3), at(cc8, 0), at(cc9, 0)}, {at(cc8, 0), at(cc9, 0), off60, at(cc7, 3)}},
        {{}, {at(on60, 2), at(cc7, 1)}, {at(cc7, 1), at(on60, 2)}}}},
      {"owed note-offs lead a block of later results",
       {{{kThruOn}, {on60}, {on60}},
        {{kThruOff}, {}, {}},
        {{kThruOn}, {full}, {{1024, 1}}},
        {{}, {at(cc7, 5), at(cc8, 0)}, {off60, at(cc8, 0), at(cc7, 5)}}}},
      {"notes are routed in the order of their frames",
       {{{kThruOn}, {at(on60, 5), at(off60, 1)}, {at(on60, 5)}},  // the note-off came first: nothing held
        {{}, {at(off60, 2)}, {at(off60, 2)}},
        {{}, {at(on61, 9), at(on60, 9), at(off61, 4)}, {at(on61, 9), at(on60, 9)}}}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    Restart();
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
      const Step& step = sequence.steps[i];
      for (const Change change : step.before) {
        if (change == kThruOn || change == kThruOff) SetThru(change == kThruOn);
        if (change == kProgram0 || change == kProgram1) plugin->setProgram(change == kProgram0 ? 0 : 1);
      }
      std::vector<Midi> expected;
      for (const Piece& piece : step.out) {
        if (piece.fan == 0) expected.push_back(piece.midi);
        for (const Midi& copy : Fan(piece.fan, piece.midi.data2)) expected.push_back(copy);
      }
      std::vector<VstMidiEvent> in;
      for (const Midi& m : step.in) in.push_back(MakeMidi(m.status, m.data1, m.data2, m.frame));
      const std::vector<Midi> sent = Block(in);
      if (sent == expected && FramesOf(sent) == FramesOf(expected)) continue;
      // The first difference says enough; the later blocks of this sequence would only
      // repeat it.
      std::size_t at = 0;
      const auto same = [&](std::size_t i) { return sent[i] == expected[i] && sent[i].frame == expected[i].frame; };
      while (at < sent.size() && at < expected.size() && same(at)) ++at;
      ADD_FAILURE() << "block " << i + 1 << ": " << sent.size() << " events sent, " << expected.size()
                    << " expected; event " << at << " is "
                    << (at < sent.size() ? ::testing::PrintToString(sent[at]) : "missing") << ", expected "
                    << (at < expected.size() ? ::testing::PrintToString(expected[at]) : "none");
      break;
    }
  }
}

// The held-note table as the rules state it: a plain walk over 256 entries, the lowest
// free one taken, released in entry order, with a block of 1024 events at most, the events
// taken in time order and the block handed out in time order (both stable). The engine
// must answer exactly like it.
class HeldNoteModel {
 public:
  static constexpr std::size_t kRoom = MidiEventQueue::kCapacity;

  HeldNoteModel() {
    for (auto& entry : entries) entry = {-1, -1};
  }

  void SetThru(bool on) {
    if (!on && thru) releaseRequested = true;
    thru = on;
  }

  std::vector<Midi> Block(std::vector<Midi> events) {
    const auto byFrame = [](const Midi& a, const Midi& b) { return a.frame < b.frame; };
    std::stable_sort(events.begin(), events.end(), byFrame);
    std::vector<Midi> out;
    out.reserve(kRoom);
    // Note-offs of a release that found no room in an earlier block come first.
    if (owed) out.swap(released);
    for (const Midi& m : events) {
      const int channel = m.status & 0x0F;
      const int note = m.data1 & 0x7F;
      if ((m.status & 0xF0) == 0xB0) {
        const int copies = note == 3 || note == 4 || note == 5 ? FanOutSize(note) : 1;
        for (int i = 0; i < copies && out.size() < kRoom; ++i) {
          out.push_back(copies == 1 ? m : Midi{0xB0 | (i % 16), i / 16, m.data2, m.frame});
        }
        continue;
      }
      if (releaseRequested || !thru) continue;
      if ((m.status & 0xF0) == 0x90 && (m.data2 & 0x7F) != 0) {
        // A note-on that finds no room is not held.
        if (Find(channel, note) >= 0 || count > 255 || out.size() == kRoom) continue;
        const int free = Find(-1, -1);
        entries[free] = {channel, note};
        ++count;
        out.push_back(m);
      } else if (const int held = Find(channel, note); held >= 0 && out.size() < kRoom) {
        // One that finds no room stays held, for the next release.
        entries[held] = {-1, -1};
        --count;
        out.push_back({0x80 | channel, note, 0, m.frame});
      }
    }
    std::size_t moved = 0;
    while (moved < released.size() && out.size() < kRoom) out.push_back(released[moved++]);
    released.erase(released.begin(), released.begin() + static_cast<std::ptrdiff_t>(moved));
    owed = !released.empty();
    owedBlocks += owed ? 1 : 0;
    std::stable_sort(out.begin(), out.end(), byFrame);
    if (releaseRequested && !releaseIssued) {
      for (auto& [channel, note] : entries) {
        if (channel < 0) continue;
        released.push_back({0x80 | channel, note, 0});
        channel = note = -1;
      }
      count = 0;
      releaseIssued = true;
    } else if (releaseRequested && !owed) {
      releaseRequested = releaseIssued = false;
    }
    return out;
  }

  bool Releasing() const { return releaseRequested; }
  int owedBlocks = 0;  // blocks that left released note-offs owed

 private:
  int Find(int channel, int note) const {
    for (int i = 0; i < 256; ++i) {
      if (entries[i].first == channel && entries[i].second == note) return i;
    }
    return -1;
  }

  std::pair<int, int> entries[256];
  int count = 0;
  bool thru = false;
  bool releaseRequested = false;
  bool releaseIssued = false;
  bool owed = false;
  std::vector<Midi> released;
};

// Long random streams of notes on a few channels, many of them repeats, with controllers
// that fill a block now and then and thru switched off and on: the same events leave, in
// the same order, as from the model, and the host never sees a note doubled, cut or left
// hanging.
TEST_F(FullBlocks, HeldNotesFollowTheTableRulesOverLongRandomStreams) {
  for (const unsigned seed : {3u, 4u, 5u}) {
    std::mt19937 random(seed);
    Restart();
    HeldNoteModel model;
    NoteLedger ledger;
    const auto run = [&](const std::vector<Midi>& events) {
      std::vector<VstMidiEvent> raw;
      for (const Midi& m : events) raw.push_back(MakeMidi(m.status, m.data1, m.data2, m.frame));
      const std::vector<Midi> sent = Block(raw);
      const std::vector<Midi> expected = model.Block(events);
      ASSERT_TRUE(sent == expected && FramesOf(sent) == FramesOf(expected)) << sent.size() << " events sent";
      ASSERT_EQ(ledger.Check(sent), "");
    };
    for (int round = 0; round < 600; ++round) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round);
      if (random() % 8 == 0 || round == 0) {
        const bool on = random() % 3 != 0;
        SetThru(on);
        model.SetThru(on);
      }
      std::vector<Midi> events(random() % 48);
      // A fan-out of 1000 to 1024 copies somewhere in most blocks of a release and in one
      // of ten others.
      const std::size_t fanOutAt = random() % (events.size() * (model.Releasing() ? 1 : 10) + 1);
      for (std::size_t i = 0; i < events.size(); ++i) {
        Midi& m = events[i];
        if (i == fanOutAt) {
          m = {0xB0, 3 + static_cast<int>(random() % 3), static_cast<int>(random() % 128)};
        } else if (random() % 20 == 0) {
          m = {0xB0 | static_cast<int>(random() % 16), 7, static_cast<int>(random() % 128)};
        } else {
          const int kind = random() % 3 == 0 ? 0x80 : 0x90;
          // Note numbers over 127 on purpose: their top bit is ignored.
          m = {kind | static_cast<int>(random() % 4), static_cast<int>(random() % 140),
               static_cast<int>(random() % 3) * 60};
        }
        // Frames mostly in order, with repeats and now and then one out of order.
        m.frame = random() % 6 == 0 ? static_cast<int>(random() % 8) : static_cast<int>(i / 4);
      }
      run(events);
      if (HasFatalFailure()) return;
    }
    // In the end every note the host was sent is released.
    SetThru(false);
    model.SetThru(false);
    for (int block = 0; block < 3; ++block) {
      run({});
      if (HasFatalFailure()) return;
    }
    EXPECT_FALSE(model.Releasing());
    EXPECT_EQ(ledger.Sounding(), 0) << "seed " << seed;
    EXPECT_EQ(plugin->heldNoteCount, 0);
    EXPECT_GT(model.owedBlocks, 0) << "the streams must leave note-offs owed now and then";
    EXPECT_GT(ledger.events, 2000);
  }
}

TEST_F(Routing, NoteOffThatFindsNoRoomIsSentWithTheNextRelease) {
  SetThru(true);
  Block({{0x90, 60, 100}});
  VSTPluginProgram& program = plugin->CurrentProgram();
  for (int c = 0; c < 64; ++c) Route(program, 5, c, 0xFFFF);  // exactly fills outQueue
  EXPECT_EQ(Block({{0xB0, 5, 1}, {0x80, 60, 0}}).size(), 1024u);
  EXPECT_EQ(plugin->heldNoteCount, 1) << "the note still sounds at the host";
  SetThru(false);
  Block();
  EXPECT_EQ(Block(), (std::vector<Midi>{{0x80, 60, 0}}));
}

// Pedals (controllers 64 to 69) that went out pressed are let up with the notes' release:
// a value 0 on each output channel and controller that got the press, after the note-offs.
// Program 0 passes notes and routes every controller to itself, program 1 the same but the
// sustain pedal to controller 66, program 2 nothing; 1 and 2 pass no notes.
TEST_F(FullBlocks, HeldPedalsAreLetUpWithTheNotes) {
  struct Case {
    const char* name;
    std::vector<Midi> played;  // in one block, then Thru off when asked, then two empty blocks
    bool thruOff;
    std::vector<Midi> sent;  // everything the host got, in order
  };
  const Case cases[] = {
      {"to a program that routes nothing",
       {{0x90, 60, 100}, {0xB0, 64, 127}, {0xB0, 1, 80}, {0xC0, 2, 0}, {0xB0, 64, 0}, {0xB0, 1, 0}, {0x80, 60, 0}},
       false,
       {{0x90, 60, 100}, {0xB0, 64, 127}, {0xB0, 1, 80}, {0x80, 60, 0}, {0xB0, 64, 0}}},
      // The press after the Program Change is the new program's own: its pedal-up comes
      // through that program's route, so the release leaves it alone.
      {"to a program that routes the pedal elsewhere",
       {{0xB0, 64, 127}, {0xB1, 64, 64}, {0xC0, 1, 0}, {0xB0, 64, 100}},
       false,
       {{0xB0, 64, 127}, {0xB1, 64, 64}, {0xB0, 66, 100}, {0xB0, 64, 0}, {0xB1, 64, 0}}},
      {"Thru off, every pedal on the channels its route chose",
       {{0x90, 60, 100}, {0xB2, 67, 127}, {0xB5, 69, 0xFF}, {0xB0, 65, 64}, {0xB0, 68, 90}},
       true,
       {{0x90, 60, 100}, {0xB0, 67, 127}, {0xBF, 67, 127}, {0xB5, 69, 0xFF}, {0xB0, 65, 64}, {0xB0, 68, 90},
        {0x80, 60, 0}, {0xB0, 65, 0}, {0xB0, 67, 0}, {0xBF, 67, 0}, {0xB0, 68, 0}, {0xB5, 69, 0}}},
      {"pedals already up, and controllers that are no pedals",
       {{0xB0, 64, 127}, {0xB0, 64, 63}, {0xB3, 66, 64}, {0xB3, 66, 0}, {0xB0, 63, 127}, {0xB0, 70, 127},
        {0xB0, 65, 63}},
       true,
       {{0xB0, 64, 127}, {0xB0, 64, 63}, {0xB3, 66, 64}, {0xB3, 66, 0}, {0xB0, 63, 127}, {0xB0, 70, 127},
        {0xB0, 65, 63}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SetThru(true);
    SetPresetChange(true);
    Route(plugin->Program(0), 67, 67, 0x8001);  // channels 1 and 16
    plugin->Program(1).routes[64][2] = 1u << 2;  // 64 to 66 only
    ClearRoutes(plugin->Program(2));
    std::vector<VstMidiEvent> played;
    for (const Midi& m : c.played) played.push_back(MakeMidi(m.status, m.data1, m.data2));
    std::vector<Midi> sent = Block(played);
    if (c.thruOff) SetThru(false);
    for (int i = 0; i < 3; ++i) {
      for (const Midi& m : Block()) sent.push_back(m);
    }
    EXPECT_EQ(sent, c.sent);
    // Nothing is let up twice: a release lets up what is down (the press after a Program
    // Change), and the next one finds nothing.
    for (int release = 0; release < 2; ++release) {
      SetThru(true);
      SetThru(false);
      Block();
      const std::vector<Midi> letUp = Block();
      if (release == 1) {
        EXPECT_EQ(letUp, (std::vector<Midi>{}));
      }
    }
  }
}

// A press that finds no room in its block never reached the host and is not let up; a
// pedal-up of a release that finds no room goes out in the next block.
TEST_F(FullBlocks, PedalsMeetFullBlocks) {
  EXPECT_EQ(Block({{0xB0, 5, 1}, {0xB0, 64, 127}}).size(), 1024u);
  Block({{0xB1, 64, 127}, {0xB2, 64, 127}});
  SetThru(true);
  SetThru(false);
  Block();  // queues the two pedal-ups
  const std::vector<Midi> full = Block({{0xB0, 4, 1}});  // 1023 copies: room for one
  ASSERT_EQ(full.size(), 1024u);
  EXPECT_EQ(full.back(), (Midi{0xB1, 64, 0}));
  EXPECT_EQ(Block(), (std::vector<Midi>{{0xB2, 64, 0}}));
  EXPECT_EQ(Block(), (std::vector<Midi>{}));
}

TEST_F(Routing, SampleRateChangeWhileRunningSuspendsAndResumes) {
  const long before = host.wantMidiRequests.load();
  plugin->setSampleRate(96000.0f);
  EXPECT_EQ(plugin->getSampleRate(), 96000.0f);
  EXPECT_FALSE(plugin->suspended.load());
  EXPECT_EQ(host.wantMidiRequests.load(), before + 1) << "resumed";

  plugin->suspend();
  plugin->setSampleRate(48000.0f);
  EXPECT_EQ(plugin->getSampleRate(), 48000.0f);
  EXPECT_TRUE(plugin->suspended.load());
  EXPECT_EQ(host.wantMidiRequests.load(), before + 1) << "stays switched off";

  // A new block size while switched off, then blocks of that size: every frame of the audio
  // passes through unchanged, and MIDI is routed as before.
  plugin->setBlockSize(333);
  plugin->resume();
  std::vector<float> in[2] = {std::vector<float>(333), std::vector<float>(333)};
  std::vector<float> out[2] = {std::vector<float>(333, 9.0f), std::vector<float>(333, 9.0f)};
  for (int i = 0; i < 333; ++i) {
    in[0][i] = static_cast<float>(i) / 333.0f;
    in[1][i] = -static_cast<float>(i) / 333.0f;
  }
  float* inputs[2] = {in[0].data(), in[1].data()};
  float* outputs[2] = {out[0].data(), out[1].data()};
  Queue(Events({{0xB0, 5, 7}}));
  const std::size_t blocks = host.blocks.size();
  plugin->processReplacing(inputs, outputs, 333);
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[1], in[1]);
  ASSERT_EQ(host.blocks.size(), blocks + 1);
  EXPECT_FALSE(host.blocks.back().empty()) << "the controller is routed";
}

// What the formats' entry takes as one complete message, for every status byte and the
// sizes around its own: the size the status byte gives (MIDI's message sizes, written out
// here), data bytes below 0x80, system exclusive from F0 to F7, nothing else.
TEST(CompleteMessages, EveryStatusByteAtEverySizeAndWithABadDataByte) {
  const auto specified = [](unsigned status) -> std::uint32_t {
    if (status < 0x80 || status == 0xF0 || status == 0xF7) return 0;
    if (status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    return status == 0xF2 ? 3 : status == 0xF1 || status == 0xF3 ? 2 : 1;
  };
  for (unsigned status = 0; status <= 0xFF; ++status) {
    for (std::uint32_t size = 0; size <= 4; ++size) {
      // bad: 0 for clean data bytes, else the data byte given its top bit.
      for (std::uint32_t bad = 0; bad < std::max(size, 1u); ++bad) {
        std::uint8_t bytes[4] = {static_cast<std::uint8_t>(status), 0x12, 0x34, 0x56};
        if (bad != 0) bytes[bad] |= 0x80;
        const MidiInput event{bytes, size, 0, size != 0 ? PackMessage(bytes, size) : 0};
        const bool expected = size != 0 && size == specified(status) && bad == 0;
        EXPECT_EQ(IsCompleteMessage(event), expected) << std::hex << status << " size " << size << " bad " << bad;
      }
    }
  }
  // System exclusive: complete with data bytes only between F0 and F7.
  const std::uint8_t sysex[] = {0xF0, 0x7E, 0x01, 0xF7};
  const std::uint8_t open[] = {0xF0, 0x7E, 0x01, 0x02};
  const std::uint8_t statusInside[] = {0xF0, 0x7E, 0x90, 0xF7};
  const std::uint8_t empty[] = {0xF0, 0xF7};
  for (const auto& [bytes, size, complete] : {std::tuple{sysex, 4u, true}, std::tuple{open, 4u, false},
                                              std::tuple{statusInside, 4u, false}, std::tuple{empty, 2u, true},
                                              std::tuple{sysex, 1u, false}}) {
    const MidiInput event{bytes, size, 0, PackMessage(bytes, size)};
    EXPECT_EQ(IsCompleteMessage(event), complete) << "system exclusive of " << size << " bytes";
  }
}

}  // namespace
