// The idle thread and periodic timers: registrations, periods, first ticks, and stopping
// only between passes. No X server is needed: the controls have no window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "toolkit/gui/SControl.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/threading/SIdle.h"
#include "toolkit/threading/STimer.h"
#include "toolkit/threading/SToolkitLock.h"

namespace {

using namespace std::chrono_literals;
using quil::gui::SControl;
using quil::gui::SEvent;
using namespace quil::threading;

// Waits up to the limit for the condition; generous, since test machines may be loaded.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One more check after the deadline: a condition that came true during the last sleep, or while
  // a loaded machine held this thread back, still counts, and a zero limit still tests it once.
  return condition();
}

// Atomic because the idle thread adds to it while the test thread reads it. The tests share it, so
// SetUp zeroes it, and does so after stopping the threads that could still add to it.
std::atomic<int> calls{0};
void CountCall(void*) { calls.fetch_add(1); }

class IdleTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StopAllToolkitThreads();
    calls.store(0);
  }
  void TearDown() override { StopAllToolkitThreads(); }
  // As a fixture member it outlives the controls in the test bodies that point to it, and it still
  // exists when TearDown stops the threads.
  SGlobals globals;
};

TEST_F(IdleTimerTest, RegistrationsNeedAnIdleTimerAndArePairsWithoutDuplicates) {
  SControl a;
  a.globals = &globals;
  // Registrations take the address of this variable, not the function's own address, so the
  // variable must stay alive for as long as one is in place.
  void (*function)(void*) = &CountCall;
  a.CreateIdleFunction(&function, nullptr);
  EXPECT_EQ(IdleFunctionCount(), 0) << "no idle timer yet";
  EXPECT_FALSE(IdleThreadRunning());

  a.CreateIdleTimer(5, true);
  EXPECT_TRUE(IdleThreadRunning());
  EXPECT_NE(a.idleTimer->id, 0u);
  a.CreateIdleFunction(&function, nullptr);
  a.CreateIdleFunction(&function, nullptr);
  EXPECT_EQ(IdleFunctionCount(), 1);
  EXPECT_TRUE(Eventually([] { return calls.load() >= 3; }));

  // The variable is read on every call: clearing it silences the registration.
  {
    // The variable is a plain pointer that the idle thread reads during its passes, which take
    // this lock. Holding it keeps the write from racing with that read.
    const SToolkitGuard hold;
    function = nullptr;
  }
  // At a 5 ms period this leaves room for about six passes before the baseline is read; the 50 ms
  // after it allow about ten more, which must add nothing.
  std::this_thread::sleep_for(30ms);
  const int silenced = calls.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls.load(), silenced);

  a.DestroyIdleFunction();
  EXPECT_EQ(IdleFunctionCount(), 0);
  EXPECT_TRUE(IdleThreadRunning()) << "removing the function keeps the thread";
  a.DestroyIdleTimer();
  EXPECT_FALSE(IdleThreadRunning());
}

TEST_F(IdleTimerTest, FirstIntervalWinsAndTheLastRemovalStopsTheThread) {
  SControl a, b;
  void (*function)(void*) = &CountCall;
  // The values are never read. The two addresses make two different pairs out of the same function
  // variable, which is why the count below is 2 and not 1.
  int dataA = 0, dataB = 0;
  a.CreateIdleTimer(22, true);
  a.CreateIdleFunction(&function, &dataA);
  b.CreateIdleTimer(50, true);
  b.CreateIdleFunction(&function, &dataB);
  // The timer of a started the thread at 22 ms; b then joined a running thread, so its 50 ms had
  // no effect.
  EXPECT_EQ(IdleThreadInterval(), 22u);
  EXPECT_EQ(IdleFunctionCount(), 2);

  b.DestroyIdleTimer();
  EXPECT_TRUE(IdleThreadRunning()) << "a still has a registration";
  EXPECT_EQ(IdleFunctionCount(), 1);
  a.DestroyIdleTimer();
  EXPECT_FALSE(IdleThreadRunning());

  // No function is registered now, yet the thread starts: creating the idle timer is enough.
  b.CreateIdleTimer(50, true);
  EXPECT_TRUE(IdleThreadRunning());
  EXPECT_EQ(IdleThreadInterval(), 50u) << "a restart takes its own interval";
}

// A function that sleeps inside its pass is never interrupted: removal and stopping wait.
struct SlowPass {
  // Run raises started before anything else and finished after everything else, so equal counts
  // mean that no call is under way.
  std::atomic<bool> inside{false};
  std::atomic<int> finished{0};
  std::atomic<int> started{0};
  static void Run(void* self) {
    auto* const s = static_cast<SlowPass*>(self);
    s->started.fetch_add(1);
    s->inside.store(true);
    std::this_thread::sleep_for(150ms);
    s->inside.store(false);
    s->finished.fetch_add(1);
  }
};

TEST_F(IdleTimerTest, StoppingWaitsForThePassAndTheFunctionNeverRunsAgain) {
  SControl c;
  SlowPass slow;
  void (*function)(void*) = &SlowPass::Run;
  c.CreateIdleTimer(1, true);
  c.CreateIdleFunction(&function, &slow);
  // Waiting until a call is inside its 150 ms sleep makes the removal below land in the middle of
  // a pass, the case under test.
  ASSERT_TRUE(Eventually([&] { return slow.inside.load(); }));
  c.DestroyIdleTimer();
  EXPECT_FALSE(slow.inside.load()) << "removal returned while the function was running";
  EXPECT_EQ(slow.started.load(), slow.finished.load());
  EXPECT_FALSE(IdleThreadRunning());
  const int runs = slow.started.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(slow.started.load(), runs);
}

TEST_F(IdleTimerTest, RemovalWhileHoldingTheToolkitLockDoesNotDeadlock) {
  SControl c;
  void (*function)(void*) = &CountCall;
  c.CreateIdleTimer(1, true);
  c.CreateIdleFunction(&function, nullptr);
  ASSERT_TRUE(Eventually([] { return calls.load() > 0; }));
  {
    const SToolkitGuard hold;  // as the event function holds it
    std::this_thread::sleep_for(10ms);  // the idle thread is now waiting for the lock
    // Were the removal to wait for the idle thread while keeping this lock, the thread could never
    // finish its pass and both would hang.
    c.DestroyIdleTimer();
  }
  EXPECT_FALSE(IdleThreadRunning());
}

struct SelfRemoving {
  SControl* control = nullptr;
  std::atomic<bool> done{false};
  static void Run(void* self) {
    auto* const s = static_cast<SelfRemoving*>(self);
    // The exchange lets only the first call destroy the timer; a later one returns at once.
    if (s->done.exchange(true)) return;
    s->control->DestroyIdleTimer();  // from inside the pass
  }
};

TEST_F(IdleTimerTest, AnIdleTimerDestroyedFromItsOwnPassStopsTheThread) {
  SControl c;
  SelfRemoving self;
  self.control = &c;
  void (*function)(void*) = &SelfRemoving::Run;
  c.CreateIdleTimer(1, true);
  c.CreateIdleFunction(&function, &self);
  ASSERT_TRUE(Eventually([&] { return self.done.load(); }));
  // This has to poll: done is set before the removal begins, and a thread that removes itself
  // cannot wait for its own end.
  EXPECT_TRUE(Eventually([] { return !IdleThreadRunning(); }));
  EXPECT_EQ(IdleFunctionCount(), 0);
}

// A control that counts its type-9 events, optionally slowly.
class TickingControl : public SControl {
 public:
  std::atomic<int> ticks{0};
  std::atomic<int> lastValue{0};
  std::atomic<bool> inside{false};
  // Not atomic, unlike the other fields, so a test must set it before the timer thread starts.
  std::chrono::milliseconds work{0};
  void ParseEvent(SEvent* e) override {
    if (e->type != quil::gui::kEventTimer) return;
    inside.store(true);
    lastValue.store(e->value);
    if (work.count() > 0) std::this_thread::sleep_for(work);
    // Counted before inside is cleared, so whoever sees inside go false after a delivery also sees
    // its tick.
    ticks.fetch_add(1);
    inside.store(false);
  }
};

TEST_F(IdleTimerTest, TimerTicksAtOnceThenStopsAndRestarts) {
  TickingControl c;
  c.globals = &globals;
  c.AddEventListener(&c, quil::gui::kEventTimer);
  c.CreateTimer(60000, true);  // the first tick must not wait for the interval
  EXPECT_NE(c.style & quil::gui::kStyleHasTimer, 0u);
  ASSERT_NE(c.timer, nullptr);
  // The 60000 ms interval is far beyond the 5 s limit of Eventually, so a tick seen here can only
  // be the immediate one.
  EXPECT_TRUE(Eventually([&] { return c.ticks.load() == 1; }));
  EXPECT_EQ(c.lastValue.load(), static_cast<int>(c.timerId));

  c.StartTimer(5);
  EXPECT_TRUE(Eventually([&] { return c.ticks.load() >= 4; }));
  c.StopTimer(false);
  ASSERT_NE(c.timer, nullptr) << "stopping keeps the timer";
  // Read without polling: StopTimer returns only once the thread has ended, even though the timer
  // object stays for the restart below.
  EXPECT_EQ(RunningTimerThreads(), 0);
  const int stopped = c.ticks.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(c.ticks.load(), stopped);

  c.StartTimer(5);
  EXPECT_TRUE(Eventually([&] { return c.ticks.load() > stopped + 2; }));
  c.StopTimer(true);
  EXPECT_EQ(c.timer, nullptr);
  EXPECT_EQ(c.timerId, 0u);
}

TEST_F(IdleTimerTest, StoppingATimerWaitsForTheListenerInProgress) {
  TickingControl c;
  c.work = 150ms;
  // Nothing here calls AddEventListener; the next check shows that AddTimer has made the control a
  // listener for its own ticks. The caller deletes the returned timer.
  STimer* const added = c.AddTimer(1, true);
  EXPECT_TRUE(c.EventHandled(quil::gui::kEventTimer));
  ASSERT_TRUE(Eventually([&] { return c.inside.load(); }));
  delete added;
  EXPECT_FALSE(c.inside.load()) << "the listener was cut off or still runs";
  const int ticks = c.ticks.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(c.ticks.load(), ticks);
}

// The timer keeps running while its control is cleaned up, but delivers nothing to it. A
// second timer of the same period counts the passes the first one had meanwhile.
TEST_F(IdleTimerTest, ControlsBeingCleanedGetNoTicks) {
  TickingControl c, witness;
  c.AddEventListener(&c, quil::gui::kEventTimer);
  witness.AddEventListener(&witness, quil::gui::kEventTimer);
  c.CreateTimer(1, true);
  witness.CreateTimer(1, true);
  ASSERT_TRUE(Eventually([&] { return c.ticks.load() >= 2; })) << "the timer runs";
  c.cleaning.store(true);
  { const SToolkitGuard hold; }  // a delivery under way has ended; later ones see the flag
  const int cleaned = c.ticks.load();
  const int passes = witness.ticks.load();
  // Twenty more witness ticks at the same 1 ms period stand in for elapsed time, so a slow machine
  // cannot make the check below pass for want of passes.
  ASSERT_TRUE(Eventually([&] { return witness.ticks.load() >= passes + 20; }));
  EXPECT_EQ(c.ticks.load(), cleaned);
  c.cleaning.store(false);
  EXPECT_TRUE(Eventually([&] { return c.ticks.load() > cleaned; })) << "its thread ran all along";
  // Both timers end while the controls are whole. The fields of TickingControl are destroyed
  // before its SControl base, so a later tick could reach a half-destroyed object.
  c.StopTimer(true);
  witness.StopTimer(true);
}

TEST_F(IdleTimerTest, StopAllEndsTheIdleThreadAndEveryTimer) {
  TickingControl a, b;
  void (*function)(void*) = &CountCall;
  a.CreateIdleTimer(1, true);
  a.CreateIdleFunction(&function, nullptr);
  a.AddEventListener(&a, quil::gui::kEventTimer);
  b.AddEventListener(&b, quil::gui::kEventTimer);
  a.CreateTimer(1, true);
  b.CreateTimer(1, true);
  // Only the two periodic timers count here; the idle thread, also running, is not included.
  EXPECT_EQ(RunningTimerThreads(), 2);
  StopAllToolkitThreads();
  EXPECT_FALSE(IdleThreadRunning());
  EXPECT_EQ(IdleFunctionCount(), 0);
  EXPECT_EQ(RunningTimerThreads(), 0);
  // Baselines taken after the stop: at 1 ms periods, a surviving thread would move one of them
  // during the 30 ms sleep.
  const int ticks = a.ticks.load() + b.ticks.load();
  const int idleCalls = calls.load();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(a.ticks.load() + b.ticks.load(), ticks);
  EXPECT_EQ(calls.load(), idleCalls);
}

}  // namespace
