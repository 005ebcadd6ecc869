// Every thread a host runs at once, with the editor open: the audio thread routes blocks,
// the host's thread sets parameters, switches programs, loads chunks and calls idle, and a
// user clicks and drags on the matrix and the buttons (real XTest input, dispatched by the
// plug-in's idle thread and idle calls). The run must end, with the ThreadSanitizer silent.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "editor/SButtonMatrix.h"
#include "plugin/SharedAccess.h"
#include "tests/editor/EditorFixture.h"
#include "toolkit/gui/widgets/SButton.h"

namespace velgate::testing {
namespace {

using Clock = std::chrono::steady_clock;

VstMidiEvent Midi(unsigned char status, unsigned char d1, unsigned char d2) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof(VstMidiEvent);
  e.midiData[0] = static_cast<char>(status);
  e.midiData[1] = static_cast<char>(d1);
  e.midiData[2] = static_cast<char>(d2);
  return e;
}

class EditorThreads : public EditorTest {};

TEST_F(EditorThreads, AudioHostAndUserTogether) {
  answers_.sizeWindowAnswer = 0;
  AEffect* const e = Create();
  ASSERT_NE(e, nullptr);
  const Window w = HostWindow(562, 636);
  Dispatch(e, effMainsChanged, 0, 1);
  ASSERT_EQ(Dispatch(e, effEditOpen, 0, 0, WindowArg(w)), 1);
  ASSERT_TRUE(PanelDrawn(w));
  // A bank to load while the editor shows it.
  void* data = nullptr;
  const VstIntPtr size = Dispatch(e, effGetChunk, 0, 0, &data);
  const std::vector<unsigned char> bank(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);

  ::testing::internal::CaptureStderr();  // the plug-in reports errors of its connection there
  const auto end = Clock::now() + std::chrono::milliseconds(1500);
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    VstEventList<8> list{};
    VstMidiEvent events[8];
    float in[2][64] = {};
    float out[2][64] = {};
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    unsigned char n = 0;
    while (Clock::now() < end) {
      for (int i = 0; i < 8; ++i) {
        events[i] = i % 3 == 0 ? Midi(0x90, n % 128, 100) : i % 3 == 1 ? Midi(0x80, (n + 5) % 128, 0)
                                                                         : Midi(0xB0 | (i % 16), n % 128, 64);
        list.events[i] = reinterpret_cast<VstEvent*>(&events[i]);
        ++n;
      }
      list.numEvents = 8;
      e->dispatcher(e, effProcessEvents, 0, 0, &list, 0.0f);
      e->processReplacing(e, ins, outs, 64);
      blocks.fetch_add(1);
    }
  });
  std::thread host([&] {
    std::mt19937 random(7);
    while (Clock::now() < end) {
      switch (random() % 4) {
        case 0: e->setParameter(e, static_cast<VstInt32>(random() % 6), static_cast<float>(random() % 2)); break;
        case 1: Dispatch(e, effSetProgram, 0, static_cast<VstIntPtr>(random() % 10)); break;
        case 2:
          Dispatch(e, effSetChunk, 0, static_cast<VstIntPtr>(bank.size()), const_cast<unsigned char*>(bank.data()));
          break;
        default: Dispatch(e, effEditIdle); break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  // The user: clicks and drags on the grid, presses the option and channel buttons.
  Display* const user = XOpenDisplay(nullptr);
  ASSERT_NE(user, nullptr);
  std::mt19937 random(11);
  const int buttons[][2] = {{415, 25}, {462, 25}, {509, 25}, {356, 57}, {378, 57}, {415, 57},
                            {462, 57}, {509, 57}, {256, 592}, {418, 592}, {210, 592}};
  while (Clock::now() < end) {
    const int button = random() % 4 == 0 ? 3 : 1;
    if (random() % 3 == 0) {
      const auto& b = buttons[random() % std::size(buttons)];
      XTestFakeMotionEvent(user, -1, b[0], b[1], CurrentTime);
      XTestFakeButtonEvent(user, 1, True, CurrentTime);
      XTestFakeButtonEvent(user, 1, False, CurrentTime);
    } else {
      XTestFakeMotionEvent(user, -1, 30 + static_cast<int>(random() % 500), 75 + static_cast<int>(random() % 500),
                           CurrentTime);
      XTestFakeButtonEvent(user, static_cast<unsigned>(button), True, CurrentTime);
      for (int step = 0; step < 4; ++step) {
        XTestFakeRelativeMotionEvent(user, static_cast<int>(random() % 9) - 4, static_cast<int>(random() % 9) - 4,
                                     CurrentTime);
      }
      XTestFakeButtonEvent(user, static_cast<unsigned>(button), False, CurrentTime);
    }
    XSync(user, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  audio.join();
  host.join();
  XCloseDisplay(user);
  EXPECT_GT(blocks.load(), 0);
  // The editor still works: a click on a free cell connects it.
  SharedClearBits(Plugin(e).CurrentProgram().routes[20][1], 1u << 9);  // input 20, output 41
  EXPECT_TRUE(ClickCell(e, 0, 0, 20, 41)) << "a click after the run connects its cell";
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("XError"), std::string::npos) << said;
  EXPECT_EQ(Dispatch(e, effEditClose), 1);
  Dispatch(e, effMainsChanged, 0, 0);
}

// The channel buttons change their bits of a cell's mask while the audio thread and the host
// write others of the same word. Another thread flips the bits of the upper byte, each an even
// number of times, while the buttons of channels 1 to 4 switch on and off: a button's change
// made as a load and a store would lose some flips. The editor is closed (its panel parked),
// so no refresh sets the buttons between a press and its delivery.
TEST_F(EditorThreads, ChannelButtonsKeepTheOtherBitsOfTheMask) {
  Window w = 0;
  AEffect* const e = CreateWithEditor(w);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(Dispatch(e, effEditClose), 1);
  SPluginPanel* const panel = Plugin(e).pluginEditor->panel;
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->channelButtons.size(), static_cast<std::size_t>(SPluginPanel::kChannelButtons));
  VSTPluginProgram& program = Plugin(e).CurrentProgram();
  constexpr std::uint16_t kStart = 0xA550;  // channels 5, 7, 9, 11, 12, 14 and 16 routed
  std::uint16_t& mask = program.channelMasks[64][7];
  SharedStore(mask, kStart);
  panel->matrix->currentNode = 64 * 128 + 7;

  std::atomic<bool> stop{false};
  std::atomic<long> flips{0};
  std::thread other([&] {
    long rounds = 0;
    // One bit of the upper byte a round, in turn, each an even number of times: lost flips
    // of different bits cannot cancel out.
    while (!stop.load() || rounds % 16 != 0) {
      std::atomic_ref<std::uint16_t>(mask).fetch_xor(static_cast<std::uint16_t>(0x100u << (rounds % 8)),
                                                     std::memory_order_relaxed);
      ++rounds;
    }
    flips.store(rounds);
  });
  // Each button pressed and released in turn, ending pressed for channels 1 and 3.
  constexpr int kPresses = 20000;
  for (int i = 0; i < kPresses; ++i) {
    SPluginPanel::Button* const button = panel->channelButtons[static_cast<std::size_t>(i % 4)];
    const bool last = i >= kPresses - 4;
    button->SetValue(last ? (i % 2 == 0 ? 1 : 0) : (i / 4) % 2 == 0 ? 1 : 0, true);
  }
  stop.store(true);
  other.join();
  EXPECT_GT(flips.load(), 0);
  EXPECT_EQ(SharedLoad(mask), (kStart & 0xFFF0) | 0x0005) << "a write was lost, 0x" << std::hex << SharedLoad(mask);
}

}  // namespace
}  // namespace velgate::testing
