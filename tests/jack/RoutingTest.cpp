// The router in a real JACK graph: what a sender client plays into its input comes out of
// its output in the same period, at the same frame offsets, routed by the loaded preset.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/jack/JackFixture.h"

namespace velgate::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Shown(const std::vector<ReceivedMidi>& received) {
  std::string text;
  for (const ReceivedMidi& r : received) {
    text += "  @" + std::to_string(r.midi.time) + ":";
    for (const std::uint8_t b : r.midi.bytes) text += " " + std::to_string(b);
    text += "\n";
  }
  return text;
}

class JackRouting : public JackTest {
 protected:
  // A router that has just started may run before the sender while JACK still orders the new
  // connections, and then routes a period late; plays a controller every preset here routes
  // (7 to itself, channel 1) until one comes out in the period it went in.
  static bool SettledOrder(MidiSender& sender, MidiReceiver& receiver) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      receiver.Clear();
      const jack_nframes_t period = sender.Send({{0, {0xB0, 7, 0}}});
      const std::vector<ReceivedMidi> received = receiver.WaitFor(1);
      if (received.size() == 1 && received[0].period == period) {
        receiver.Clear();
        return true;
      }
    }
    return false;
  }

  // Plays the events in one period into a router started with the options and returns what
  // came out; every event must come out in the period it went in.
  std::vector<TimedMidi> RouteOnePeriod(const std::vector<std::string>& extraOptions,
                                        const std::vector<TimedMidi>& events, std::size_t expected) {
    MidiSender sender;
    MidiReceiver receiver;
    EXPECT_TRUE(sender.Ok() && receiver.Ok());
    std::vector<std::string> options = WiredOptions(scratch_ + "/state.fxb");
    options.insert(options.end(), extraOptions.begin(), extraOptions.end());
    RouterRun router(options);
    EXPECT_TRUE(router.WaitUntilRunning()) << router.Err();
    EXPECT_TRUE(SettledOrder(sender, receiver)) << "no probe came through in the period it went in";
    const jack_nframes_t period = sender.Send(events);
    EXPECT_NE(period, 0u);
    const std::vector<ReceivedMidi> received = receiver.WaitFor(expected);
    std::vector<TimedMidi> out;
    for (const ReceivedMidi& r : received) {
      EXPECT_EQ(r.period, period) << "an event left in another period than it came in:\n" << Shown(received);
      out.push_back(r.midi);
    }
    router.Signal(SIGTERM);
    EXPECT_EQ(router.Wait(), 0) << router.Err();
    return out;
  }
};

// The demo preset: CC 1 to CC 11 on channel 2, CC 74 to CC 71 and CC 74, every other
// controller to itself, Thru on, program changes not switching.
TEST_F(JackRouting, DemoPresetRoutesEachEventAtItsOffsetInTheSamePeriod) {
  const std::vector<TimedMidi> in = {
      {3, {0xB0, 1, 100}},   {10, {0xB2, 74, 50}}, {20, {0xB0, 7, 64}}, {30, {0x90, 60, 100}},
      {40, {0x80, 60, 64}},  {50, {0xE0, 0, 64}},  {63, {0xC0, 1}},
  };
  const std::vector<TimedMidi> expected = {
      {3, {0xB1, 11, 100}}, {10, {0xB2, 71, 50}}, {10, {0xB2, 74, 50}}, {20, {0xB0, 7, 64}},
      {30, {0x90, 60, 100}}, {40, {0x80, 60, 0}}, {50, {0xE0, 0, 64}},   {63, {0xC0, 1}},
  };
  EXPECT_EQ(RouteOnePeriod({"--preset", DemoPreset()}, in, expected.size()), expected);
}

// With preset switching on, a Program Change switches programs in the middle of the period:
// what follows it is routed by program 2 (the identity routing, Thru off).
TEST_F(JackRouting, ProgramChangeSwitchesProgramsWithinThePeriod) {
  const std::string bank = scratch_ + "/switching.fxb";
  RunHostPreset({"--program", DemoPreset(), "--param", "3=1", "--save-bank", bank});
  const std::vector<TimedMidi> in = {
      {5, {0xB0, 1, 100}}, {6, {0xC0, 1}}, {7, {0xB0, 1, 90}}, {8, {0x90, 60, 100}},
  };
  const std::vector<TimedMidi> expected = {{5, {0xB1, 11, 100}}, {7, {0xB0, 1, 90}}};
  EXPECT_EQ(RouteOnePeriod({"--preset", bank}, in, expected.size()), expected);
}

// Without a preset and a state file the router starts from its stage bank: every controller
// to itself, and notes passed.
TEST_F(JackRouting, FreshProgramsPassControllersAndNotes) {
  const std::vector<TimedMidi> in = {{0, {0xB5, 1, 1}}, {1, {0x95, 60, 100}}, {2, {0xB5, 74, 2}}};
  const std::vector<TimedMidi> expected = {{0, {0xB5, 1, 1}}, {1, {0x95, 60, 100}}, {2, {0xB5, 74, 2}}};
  EXPECT_EQ(RouteOnePeriod({}, in, expected.size()), expected);
}

// Only valid MIDI leaves the router: events that are not one complete, well-formed message
// are dropped, never repaired, and the period goes on (a controller after each passes);
// system exclusive and the other system messages pass with Thru on, as notes do.
TEST_F(JackRouting, OnlyCompleteMessagesLeaveAndSystemMessagesFollowThru) {
  const std::vector<std::vector<std::uint8_t>> malformed = {
      {0xB0, 0x0C},                    // cut short
      {0xB0, 0x81, 0x40},              // a data byte with its top bit
      {0xB0, 0x0D, 0xC0},              // a status byte among the data
      {0xB0, 0x07, 0x40, 0x01},        // run on
      {0x0D, 0x40},                    // running status
      {0x90, 0x3C},                    // a note-on cut short
      {0xC0},                          // a program change without its number
      {0xE0, 0x00, 0x80},              // pitch bend with a high data byte
      {0xF2, 0x10},                    // song position cut short
      {0xF8, 0x00},                    // clock with a data byte
      {0xF7},                          // end of exclusive alone
      {0xF0, 0x7E, 0x01},              // system exclusive without its end
      {0xF0, 0x7E, 0x90, 0xF7},        // a status byte inside system exclusive
  };
  const std::vector<std::vector<std::uint8_t>> system = {
      {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x01, 0xF7},
      {0xF8}, {0xFA}, {0xF2, 0x10, 0x02}, {0xF1, 0x35},
  };
  std::vector<TimedMidi> in;
  std::vector<TimedMidi> controllers;
  for (std::size_t i = 0; i < malformed.size(); ++i) {
    const auto frame = static_cast<std::uint32_t>(2 * i);
    in.push_back({frame, malformed[i]});
    in.push_back({frame + 1, {0xB0, 0x07, static_cast<std::uint8_t>(i)}});
    controllers.push_back(in.back());
  }
  std::vector<TimedMidi> withThru = controllers;
  for (std::size_t i = 0; i < system.size(); ++i) {
    in.push_back({static_cast<std::uint32_t>(40 + i), system[i]});
    withThru.push_back(in.back());
  }
  for (const bool thru : {true, false}) {
    SCOPED_TRACE(thru ? "Thru on" : "Thru off");
    const std::string bank = scratch_ + (thru ? "/thru-on.fxb" : "/thru-off.fxb");
    RunHostPreset({"--param", thru ? "2=1" : "2=0", "--save-bank", bank});
    const std::vector<TimedMidi>& expected = thru ? withThru : controllers;
    EXPECT_EQ(RouteOnePeriod({"--preset", bank}, in, expected.size()), expected);
  }
}

}  // namespace
}  // namespace velgate::testing
