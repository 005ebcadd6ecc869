// While the host's own thread serves the toolkit (it calls idle), the idle thread rests:
// its passes are the host's span apart instead of one period. It is back at its period
// once the host stops, and stops at once when asked, resting or not.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/IdleCounter.h"
#include "toolkit/gui/SControl.h"
#include "toolkit/threading/SIdle.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace quil::threading;

using velgate::testing::CountIdleCall;

TEST(IdleRest, PassesRestWhileTheHostServesAndComeBackAfter) {
  StopAllToolkitThreads();
  quil::gui::SControl control;
  std::atomic<int> calls{0};
  void (*function)(void*) = &CountIdleCall;
  control.CreateIdleTimer(22, false);
  control.CreateIdleFunction(&function, &calls);
  const auto limit = Clock::now() + 5s;
  while (calls.load() == 0 && Clock::now() < limit) std::this_thread::sleep_for(1ms);
  ASSERT_GT(calls.load(), 0);

  // A host calling idle every 50 ms for a second: at 22 ms the thread would pass about 45
  // times, resting (250 ms spans) about 5 times.
  int before = calls.load();
  for (int i = 0; i < 20; ++i) {
    HostServesFor(250);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LE(calls.load() - before, 8) << "passes while the host served";

  // The host stopped: within its span the thread is back at its period.
  std::this_thread::sleep_for(300ms);
  before = calls.load();
  std::this_thread::sleep_for(1s);
  EXPECT_GE(calls.load() - before, 12) << "passes in the second after the host stopped";

  // Resting does not delay a stop.
  HostServesFor(10000);
  std::this_thread::sleep_for(50ms);
  const auto stopping = Clock::now();
  control.DestroyIdleTimer();
  EXPECT_FALSE(IdleThreadRunning());
  EXPECT_LT(Clock::now() - stopping, 2s) << "the stop waited for the rest to end";
  HostServesFor(0);
}

}  // namespace
