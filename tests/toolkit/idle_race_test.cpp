// Idle timers created, registered and destroyed by two threads at once, as two editors
// open and close: a destruction that empties the list stops the idle thread while the
// other thread's registration goes in. Every registration must still be served.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/IdleCounter.h"
#include "toolkit/gui/SControl.h"
#include "toolkit/threading/SIdle.h"
#include "toolkit/threading/SToolkitLock.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quil::threading;

using velgate::testing::CountIdleCall;

TEST(IdleRace, EveryRegistrationIsServedWhileAnotherTimerGoes) {
  StopAllToolkitThreads();
  constexpr int kRounds = 3000;  // per thread
  std::atomic<int> stopped{0};
  std::atomic<int> unserved{0};
  const auto run = [&] {
    quil::gui::SControl control;
    std::atomic<int> calls{0};
    void (*function)(void*) = &CountIdleCall;
    for (int round = 0; round < kRounds; ++round) {
      {
        // As an editor's open does it: timer and registration under the toolkit lock.
        const SToolkitGuard hold;
        control.CreateIdleTimer(1, false);
        control.CreateIdleFunction(&function, &calls);
      }
      if (!IdleThreadRunning()) stopped.fetch_add(1);
      const int before = calls.load();
      const auto limit = Clock::now() + std::chrono::seconds(2);
      while (calls.load() == before && Clock::now() < limit) std::this_thread::yield();
      if (calls.load() == before) unserved.fetch_add(1);
      control.DestroyIdleTimer();
    }
  };
  std::thread first(run);
  std::thread second(run);
  first.join();
  second.join();
  EXPECT_EQ(stopped.load(), 0) << "registrations that found the idle thread stopped";
  EXPECT_EQ(unserved.load(), 0) << "registrations never served";
  EXPECT_FALSE(IdleThreadRunning()) << "the last destruction stops it";
  EXPECT_EQ(IdleFunctionCount(), 0);
}

}  // namespace
