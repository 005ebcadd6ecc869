// Program data is shared without a lock: an audio thread routes blocks (switching programs
// on Program Change) while the host's thread sets parameters, switches, renames, loads and
// saves chunks, and the editor's thread copies, pastes and edits routes in place. Under
// ThreadSanitizer no access may race; in every build the state must stay consistent.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "plugin/ProgramBytes.h"
#include "plugin/RouteBlock.h"
#include "plugin/SharedAccess.h"
#include "tests/plugin/EngineHost.h"
#include "tests/support/ValueMapCases.h"

namespace {

void Ignore(const char*, const char*) {}

class Sharing : public ::testing::Test {
 protected:
  void SetUp() override {
    host.record = false;
    saved = VSTPluginProgramBank::showMessage;
    VSTPluginProgramBank::showMessage = &Ignore;
    int status = 0;
    plugin = std::make_unique<VSTPlugin>(&EngineHost::Callback, status);
    plugin->resume();
    plugin->SetEditorClosed(false);
    plugin->setParameter(3, 1.0f);
  }
  void TearDown() override { VSTPluginProgramBank::showMessage = saved; }

  EngineHost host;
  std::unique_ptr<VSTPlugin> plugin;
  VSTPluginProgramBank::MessageFunction saved = nullptr;
};

// Six Control Changes, controllers 7 and 8 at 0, 64 and 127.
struct SixControllers {
  MidiInput events[6];
  int next = 0;
  SixControllers() {
    static const std::uint8_t bytes[6][3] = {{0xB0, 7, 0}, {0xB0, 8, 0}, {0xB0, 7, 64},
                                             {0xB0, 8, 64}, {0xB0, 7, 127}, {0xB0, 8, 127}};
    for (int i = 0; i < 6; ++i) events[i] = {bytes[i], 3, 0, PackMessage(bytes[i], 3)};
  }
  MidiInput* Next() { return next < 6 ? &events[next++] : nullptr; }
};

// Counts the copies of controller 7 above 63 and of 8 below 64.
struct SplitCheckingSink {
  static constexpr bool kInTimeOrder = true;
  long copies = 0;
  long wrong = 0;
  bool full() const { return false; }
  template <class E>
  bool Put(const E&, int, int data1, int data2) { return Check(data1, data2); }
  template <class E>
  bool PutOnOwnChannel(const E&, int data1, int data2) { return Check(data1, data2); }
  template <class E>
  bool Pass(const E&) { return true; }
  bool Check(int controller, int value) {
    ++copies;
    if ((controller == 7 && value > 63) || (controller == 8 && value < 64)) ++wrong;
    return true;
  }
};

// Maps of two routes edited without pause, through more distinct maps than the engine's
// pool of value tables holds, while blocks run: controller 7's maps all give 0 to 63, 8's
// all 64 to 127, so a copy that read a table after it was filled again for the other route
// shows. Copies come through the format-free entry into a sink that checks each one.
TEST_F(Sharing, MapsEditedWhileBlocksRunGiveOnlyTheirRoutesValues) {
  using velgate::testing::Map;
  VSTPluginProgram& program = plugin->CurrentProgram();
  SharedSetBits(program.routes[7][0], std::uint32_t{1} << 7);
  SharedSetBits(program.routes[8][0], std::uint32_t{1} << 8);
  const auto mapOf = [&](int route, int n) {  // 200 distinct maps per route
    const int base = route == 7 ? 0 : 64;
    return Map(0, 127, base + n % 64, base + (n / 64 * 17 + n) % 64, n % 7 - 3);
  };
  plugin->SetRouteMap(7 * 128 + 7, mapOf(7, 0));
  plugin->SetRouteMap(8 * 128 + 8, mapOf(8, 0));

  std::atomic<bool> stop{false};
  SplitCheckingSink sink;
  std::thread audio([&] {
    for (long block = 0; !stop.load() || block < 200; ++block) {
      SixControllers source;
      plugin->RouteBlock(source, sink);
    }
  });
  // The editor reads a route's map while it is edited: a read between the route's table and
  // that table's map, with the table filled again for the other route, would show 64 to 127.
  long mapsRead = 0;
  long wrongMaps = 0;
  std::thread editorThread([&] {
    for (; !stop.load() || mapsRead < 200; ++mapsRead) {
      const ValueMap map = plugin->RouteMap(7 * 128 + 7);
      if (map.outLow > 63 || map.outHigh > 63) ++wrongMaps;
    }
  });
  for (int round = 1; round < 3000; ++round) {
    EXPECT_TRUE(plugin->SetRouteMap(7 * 128 + 7, mapOf(7, round % 200)));
    EXPECT_TRUE(plugin->SetRouteMap(8 * 128 + 8, mapOf(8, (round * 7) % 200)));
  }
  stop = true;
  audio.join();
  editorThread.join();
  EXPECT_GE(sink.copies, 200 * 6);
  EXPECT_EQ(sink.wrong, 0);
  EXPECT_EQ(wrongMaps, 0) << "of " << mapsRead << " maps read";
}

TEST_F(Sharing, AudioBlocksRunWhileOtherThreadsChangeThePrograms) {
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};

  std::thread audio([&] {
    std::vector<VstMidiEvent> events;
    for (int i = 0; i < 48; ++i) events.push_back(MakeMidi(0xB0 | (i % 16), i * 2 % 128, i));
    for (int n = 0; n < 16; ++n) events.push_back(MakeMidi(0x90, 50 + n, 100));
    for (int n = 0; n < 8; ++n) events.push_back(MakeMidi(0x80, 50 + n, 0));
    events.push_back(MakeMidi(0xC0, 0, 0));
    EventList lists[3] = {EventList(events), EventList(events), EventList(events)};
    float in[2][32] = {};
    float out[2][32] = {};
    float* inputs[2] = {in[0], in[1]};
    float* outputs[2] = {out[0], out[1]};
    for (long block = 0; !stop.load() || block < 200; ++block) {
      EventList& list = lists[block % 3];
      // Program Change to programs 0 to 3 in turn.
      reinterpret_cast<VstMidiEvent*>(list.Pointers()[events.size() - 1])->midiData[1] = static_cast<char>(block % 4);
      plugin->processEvents(list.get());
      plugin->processReplacing(inputs, outputs, 32);
      blocks.fetch_add(1);
    }
  });

  // The editor's thread: copy and paste, and routes, masks and the selection written in place.
  std::thread editorThread([&] {
    for (int round = 0; !stop.load(); ++round) {
      plugin->copySelProgram();
      VSTPluginProgram& program = plugin->CurrentProgram();
      const int input = round % 128;
      const int output = (round * 7) % 128;
      // Toggled as the matrix does it: one atomic read-modify-write of the route word.
      std::uint32_t& word = program.routes[input][output / 32];
      const std::uint32_t bit = 1u << (output % 32);
      if ((SharedLoad(word) & bit) != 0) {
        SharedClearBits(word, bit);
      } else {
        SharedSetBits(word, bit);
      }
      SharedStore(program.channelMasks[input][output], static_cast<std::uint16_t>(round));
      SharedStore(program.selectedCell, input * 128 + output);
      plugin->routingEdits.Note();
      plugin->setParameter(VSTPlugin::kRefreshSignal, 0.0f);
      plugin->setParameterAutomated(round % 2, round % 4 < 2 ? 1.0f : 0.0f);  // reset and clear buttons
      plugin->pasteSelProgram();
      char name[64];
      plugin->getProgramName(name);
    }
  });

  // The host's thread: parameters, programs, names and chunks, for a bounded time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  std::vector<unsigned char> bank(kBankChunkSize);
  std::vector<unsigned char> single(kProgramChunkSize);
  for (int round = 0; std::chrono::steady_clock::now() < until || round < 20; ++round) {
    plugin->setParameter(2, round % 3 == 0 ? 0.0f : 1.0f);
    plugin->setParameter(3 + round % 3, round % 2 == 0 ? 1.0f : 0.0f);
    plugin->getParameter(round % 6);
    plugin->setProgram(round % 10);
    char name[64];
    std::snprintf(name, sizeof name, "round %d", round);
    plugin->setProgramName(name);
    plugin->getProgramNameIndexed(0, (round + 3) % 10, name);
    void* data = nullptr;
    if (round % 2 == 0) {
      EXPECT_EQ(plugin->getChunk(&data, false), kBankChunkSize);
      std::memcpy(bank.data(), data, bank.size());
      EXPECT_EQ(plugin->setChunk(bank.data(), kBankChunkSize, false), 1);
      EXPECT_EQ(plugin->setChunk(bank.data(), 269860, false), 1);
    } else {
      EXPECT_EQ(plugin->getChunk(&data, true), kProgramChunkSize);
      std::memcpy(single.data(), data, single.size());
      EXPECT_EQ(plugin->setChunk(single.data(), kProgramChunkSize + 1, true), 1);
      EXPECT_EQ(plugin->setChunk(single.data(), 222, true), 1);
    }
    if (round % 16 == 0) plugin->setSampleRate(round % 32 == 0 ? 48000.0f : 44100.0f);
  }
  const long blocksWhileTheHostRan = blocks.load();
  stop = true;
  audio.join();
  editorThread.join();

  EXPECT_GT(blocksWhileTheHostRan, 0) << "the audio thread ran alongside the host's";
  EXPECT_FALSE(plugin->suspended.load());
  // The table of held notes agrees with its count...
  const auto used = [&] {
    int n = 0;
    for (const HeldNote& held : plugin->heldNotes) n += held.channel >= 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(used(), plugin->heldNoteCount);
  EXPECT_LE(plugin->heldNoteCount, VSTPlugin::kHeldNoteCapacity);
  // ...and Thru switched off releases every one of them within a few blocks, with a few
  // more held first so there is something to release.
  plugin->setParameter(2, 1.0f);
  float in[2][32] = {};
  float out[2][32] = {};
  float* inputs[2] = {in[0], in[1]};
  float* outputs[2] = {out[0], out[1]};
  // A release the host's last switch asked for ends first; notes pass again after it.
  for (int block = 0; block < 4; ++block) plugin->processReplacing(inputs, outputs, 32);
  const int before = plugin->heldNoteCount;
  EventList more({MakeMidi(0x93, 70, 90), MakeMidi(0x93, 71, 90), MakeMidi(0x93, 72, 90)});
  plugin->processEvents(more.get());
  plugin->processReplacing(inputs, outputs, 32);
  EXPECT_EQ(plugin->heldNoteCount, before + 3);
  plugin->setParameter(2, 0.0f);
  for (int block = 0; block < 8 && plugin->heldNoteCount > 0; ++block) plugin->processReplacing(inputs, outputs, 32);
  EXPECT_EQ(plugin->heldNoteCount, 0);
  EXPECT_EQ(used(), 0);
  for (int i = 0; i < 10; ++i) {
    const VSTPluginProgram& program = plugin->Program(i);
    EXPECT_NE(std::memchr(program.name, 0, kProgramNameSize), nullptr) << i;
  }
}

}  // namespace
