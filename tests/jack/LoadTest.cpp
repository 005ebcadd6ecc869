// The load run: 1000 events in every period for a minute (VELGATE_JACK_LOAD=1; a few seconds
// otherwise), with program switches and held notes released among them. Every event the
// router sends is compared in its period with what it must send; the server may report no
// xrun.
//
// The periods are 1024 frames (21 ms at 48 kHz): on a shared machine the dummy backend's
// own timer already reports xruns at 64 to 256 frames with no client at all.
#include <gtest/gtest.h>
#include <jack/midiport.h>
#include <sys/mman.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/jack/JackFixture.h"
#include "tests/jack/LoadPattern.h"

namespace velgate::testing {
namespace {

using namespace load;

constexpr int kPeriod = 1024;

struct Tally {
  std::atomic<std::uint64_t> startCycle{0};  // 0 until the sender begins; then its first cycle + 1
  std::atomic<bool> armed{false};  // the router runs and is connected
  std::atomic<bool> stop{false};     // asked to stop: the sender ends with a whole cycle
  std::atomic<bool> stopped{false};
  std::atomic<std::uint64_t> lastSentCycle{0};
  std::atomic<std::uint64_t> sent{0};
  std::atomic<std::uint64_t> sendFailures{0};
  std::atomic<std::uint64_t> periodsChecked{0};
  std::atomic<std::uint64_t> expected{0};
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> wrong{0};
  std::atomic<std::uint64_t> wrongPeriods{0};
  char firstWrong[256] = {};
};

void Describe(char* out, std::size_t size, std::uint64_t cycle, int index, const Midi* want, const Midi* got) {
  auto text = [](const Midi* m, char* buffer, std::size_t n) {
    if (m == nullptr) {
      std::snprintf(buffer, n, "nothing");
    } else {
      std::snprintf(buffer, n, "@%u %02X %02X %02X", m->time, m->bytes[0], m->bytes[1], m->bytes[2]);
    }
  };
  char a[32];
  char b[32];
  text(want, a, sizeof a);
  text(got, b, sizeof b);
  std::snprintf(out, size, "cycle %llu (phase %d), event %d: expected %s, received %s",
                static_cast<unsigned long long>(cycle), static_cast<int>(cycle % kCycle), index, a, b);
}

TEST(JackLoad, ThousandEventsEveryPeriodArriveCompleteInOrderWithoutXruns) {
  const bool full = std::getenv("VELGATE_JACK_LOAD") != nullptr;
  const int seconds = full ? 60 : 3;
  JackServer server(kPeriod, 48000, "load");  // beside the routing tests' servers
  ASSERT_TRUE(server.Running());
  const std::string scratch = JackScratch("load");
  // Program 1: the demo with preset switching; program 2: identity, Thru off, switching on.
  BuildPreset({"--program", DemoPresetPath(), "--param", "3=1", "--save-bank", scratch + "/a.fxb"});
  BuildPreset({"--bank", scratch + "/a.fxb", "--set-program", "1", "--param", "3=1", "--save-bank", scratch + "/b.fxb"});
  BuildPreset({"--bank", scratch + "/b.fxb", "--set-program", "0", "--save-bank", scratch + "/bank.fxb"});

  // Our own clients run in this process: their pages stay in memory once touched, as the
  // router's do, so no page fault on a busy machine costs them a period.
  mlockall(MCL_CURRENT | MCL_ONFAULT);
  auto tally = std::make_unique<Tally>();
  Tally& t = *tally;
  ProbeClient sender("velgate-load-send", true, [&t](void* buffer, jack_nframes_t frames, jack_nframes_t start) {
    jack_midi_clear_buffer(buffer);
    const std::uint64_t cycle = start / frames;
    if (!t.armed.load() || t.stopped.load()) return;
    if (t.stop.load() && cycle % kCycle == 0) {
      t.stopped.store(true);
      return;
    }
    if (t.startCycle.load() == 0) {
      if (cycle % kCycle != 0 || cycle == 0) return;  // the cycles start with phase 0
      t.startCycle.store(cycle + 1);
    }
    for (int i = 0; i < kEvents; ++i) {
      const Midi m = Input(cycle, i, frames);
      if (jack_midi_event_write(buffer, m.time, m.bytes, m.size) != 0) t.sendFailures.fetch_add(1);
    }
    t.sent.fetch_add(kEvents);
    t.lastSentCycle.store(cycle);
  });
  auto expected = std::make_unique<std::array<Midi, kMostExpected>>();
  ProbeClient receiver("velgate-load-recv", false,
                       [&t, &want = *expected](void* buffer, jack_nframes_t frames, jack_nframes_t start) {
    const std::uint64_t cycle = start / frames;
    const std::uint64_t first = t.startCycle.load();
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    if (first == 0 || cycle + 1 < first || cycle > t.lastSentCycle.load()) {
      t.received.fetch_add(count);  // nothing was sent in this period: anything is wrong
      if (count != 0) {
        t.wrong.fetch_add(count);
        if (t.firstWrong[0] == 0) {
          std::snprintf(t.firstWrong, sizeof t.firstWrong, "%u events in cycle %llu, outside the run", count,
                        static_cast<unsigned long long>(cycle));
        }
      }
      return;
    }
    const int n = Expected(cycle, frames, want, first - 1);
    bool periodWrong = static_cast<int>(count) != n;
    for (int i = 0; i < n || i < static_cast<int>(count); ++i) {
      jack_midi_event_t event{};
      Midi got{};
      const bool have = i < static_cast<int>(count) && jack_midi_event_get(&event, buffer, static_cast<std::uint32_t>(i)) == 0;
      if (have) {
        got.time = event.time;
        got.size = static_cast<std::uint8_t>(event.size > 3 ? 3 : event.size);
        for (std::size_t b = 0; b < got.size; ++b) got.bytes[b] = event.buffer[b];
      }
      const bool match = have && i < n && got == want[i];
      if (!match) {
        periodWrong = true;
        t.wrong.fetch_add(1);
        if (t.firstWrong[0] == 0) Describe(t.firstWrong, sizeof t.firstWrong, cycle, i, i < n ? &want[i] : nullptr, have ? &got : nullptr);
      }
    }
    t.expected.fetch_add(static_cast<std::uint64_t>(n));
    t.received.fetch_add(count);
    t.periodsChecked.fetch_add(1);
    if (periodWrong) t.wrongPeriods.fetch_add(1);
  });
  ASSERT_TRUE(sender.Ok() && receiver.Ok());

  // A name of its own: the routing tests may open a router under the default name on their
  // own server at the same moment, and jackd2 keys a client's socket by its name alone.
  RouterRun router({"--name", "velgate-load-router", "--no-gui", "--state", scratch + "/state.fxb", "--preset",
                    scratch + "/bank.fxb", "--connect-in", sender.PortName(), "--connect-out", receiver.PortName()});
  ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
  const unsigned xrunsBefore = sender.Xruns();
  t.armed.store(true);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  t.stop.store(true);
  // The cycle under way ends, and its last periods reach the receiver.
  for (int i = 0; i < 100 && !t.stopped.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const unsigned xruns = sender.Xruns() - xrunsBefore;
  router.Signal(SIGTERM);
  EXPECT_EQ(router.Wait(), 0) << router.Err();

  const std::uint64_t periods = t.periodsChecked.load();
  std::printf("load: %d s, %llu periods of %d frames, %llu events sent, %llu expected, %llu received, %llu wrong "
              "in %llu periods, %u xruns\n",
              seconds, static_cast<unsigned long long>(periods), kPeriod, static_cast<unsigned long long>(t.sent.load()),
              static_cast<unsigned long long>(t.expected.load()), static_cast<unsigned long long>(t.received.load()),
              static_cast<unsigned long long>(t.wrong.load()), static_cast<unsigned long long>(t.wrongPeriods.load()),
              xruns);
  EXPECT_GT(periods, static_cast<std::uint64_t>(seconds) * 48000 / kPeriod * 8 / 10) << "periods went missing";
  EXPECT_EQ(t.sendFailures.load(), 0u);
  EXPECT_EQ(t.wrong.load(), 0u) << "first: " << t.firstWrong;
  EXPECT_EQ(t.received.load(), t.expected.load());
  EXPECT_EQ(xruns, 0u) << "xruns reported by the server; its log:\n" << server.Log();
  EXPECT_EQ(router.Err().find("could not be written"), std::string::npos) << router.Err();
}

}  // namespace
}  // namespace velgate::testing
