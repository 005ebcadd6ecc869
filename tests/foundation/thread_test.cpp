#include "toolkit/threading/SThread.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using quil::threading::SThread;
using quil::threading::ThreadPriorityFor;
using Clock = std::chrono::steady_clock;

TEST(Thread, PriorityChoice) {
  const struct {
    int priorityClass, minimum, maximum, expected;
  } cases[] = {
      {2, 0, 0, 0},   {3, 1, 99, 99}, {4, 1, 99, 99}, {2, 1, 99, 50}, {2, 1, 2, 1},
      {2, 1, 4, 2},   {0, 1, 99, 1},  {1, 1, 99, 1},  {5, 1, 99, 1},  {-1, 1, 99, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThreadPriorityFor(c.priorityClass, c.minimum, c.maximum), c.expected)
        << c.priorityClass << " in " << c.minimum << ".." << c.maximum;
  }
}

static void* MarkDone(void* argument) {
  static_cast<std::atomic<int>*>(argument)->fetch_add(1);
  return nullptr;
}

// Counts until cancelled; the count's ended flag is set as the cancellation unwinds the
// thread, after its last tick. The tests keep their counters in static storage: a thread
// cancelled inside an intercepted sleep unwinds unseen by ThreadSanitizer, which would take a
// later test's use of the same stack for a race with its last tick.
struct Counter {
  std::atomic<int> ticks{0};
  std::atomic<bool> ended{false};
  int load() const { return ticks.load(); }
};

static void* CountForever(void* argument) {
  auto* counter = static_cast<Counter*>(argument);
  struct Ended {
    Counter* counter;
    ~Ended() { counter->ended.store(true); }
  } ended{counter};
  for (;;) {
    counter->ticks.fetch_add(1);
    SThread::Sleep(1);  // a cancellation point
  }
  return nullptr;
}

template <typename Condition>
static bool Eventually(Condition condition) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

template <typename Count>
static bool WaitFor(const Count& value, int atLeast) {
  return Eventually([&] { return value.load() >= atLeast; });
}

// The cancelled thread has unwound (so its count grows no more) within the deadline.
static bool StopsGrowing(const Counter& counter) {
  return Eventually([&] { return counter.ended.load(); });
}

// Records the id of its thread, then returns.
static void* RecordThreadId(void* argument) {
  static_cast<std::atomic<int>*>(argument)->store(static_cast<int>(gettid()));
  return nullptr;
}

static bool ThreadExists(int id) {
  struct stat info{};
  return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &info) == 0;
}

TEST(Thread, StartRunsTheRoutineAndJoinWaits) {
  std::atomic<int> done{0};
  SThread thread(2);
  EXPECT_FALSE(thread.running);
  ASSERT_EQ(thread.Start(MarkDone, &done), 1);
  EXPECT_TRUE(thread.running);
  EXPECT_FALSE(thread.waiting);
  EXPECT_EQ(thread.routine, &MarkDone);
  EXPECT_EQ(thread.argument, &done);
  EXPECT_EQ(thread.Join(), 0);
  EXPECT_EQ(done.load(), 1);
  EXPECT_FALSE(thread.running);
  EXPECT_EQ(thread.Join(), 0);  // nothing left to wait for
}

TEST(Thread, MissingRoutineOrArgumentStartsNothing) {
  std::atomic<int> done{0};
  SThread thread(3);
  EXPECT_EQ(thread.Start(nullptr, &done), 0);
  EXPECT_FALSE(thread.running);
  EXPECT_EQ(thread.Start(MarkDone, nullptr), 0);
  EXPECT_FALSE(thread.running);
  EXPECT_EQ(thread.Join(), 0);
}

TEST(Thread, CancelStopsARunningThread) {
  static Counter ticks;
  SThread thread(2);
  ASSERT_EQ(thread.Start(CountForever, &ticks), 1);
  ASSERT_TRUE(WaitFor(ticks, 3));
  thread.Cancel();
  EXPECT_FALSE(thread.running);
  EXPECT_TRUE(StopsGrowing(ticks));
  thread.Cancel();  // a second cancel is harmless
}

TEST(Thread, RestartCancelsThePreviousThread) {
  static Counter first;
  static Counter second;
  SThread thread(0);
  ASSERT_EQ(thread.Start(CountForever, &first), 1);
  ASSERT_TRUE(WaitFor(first, 2));
  ASSERT_EQ(thread.Start(CountForever, &second), 1);
  EXPECT_TRUE(StopsGrowing(first));
  ASSERT_TRUE(WaitFor(second, 2));
  thread.Cancel();
  EXPECT_TRUE(StopsGrowing(second));
}

TEST(Thread, DestructionCancels) {
  static Counter ticks;
  {
    SThread thread(4);
    ASSERT_EQ(thread.Start(CountForever, &ticks), 1);
    ASSERT_TRUE(WaitFor(ticks, 2));
  }
  EXPECT_TRUE(StopsGrowing(ticks));
}

TEST(Thread, CancelAfterTheRoutineEndedIsSafe) {
  // The routine returns by itself and running stays set; cancelling later must not
  // reach some other thread that took over the old id.
  std::atomic<int> id{0};
  SThread thread(2);
  ASSERT_EQ(thread.Start(RecordThreadId, &id), 1);
  ASSERT_TRUE(WaitFor(id, 1));
  ASSERT_TRUE(Eventually([&] { return !ThreadExists(id.load()); })) << "the routine's thread has gone";
  EXPECT_TRUE(thread.running);
  std::atomic<int> bystander{0};
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) {
      bystander.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  thread.Cancel();
  other.join();
  EXPECT_EQ(bystander.load(), 50);
}

TEST(Thread, WaitReturnsAfterResume) {
  SThread thread(2);
  std::atomic<int> resumed{0};
  std::thread waiter([&] {
    thread.Wait(1);
    resumed = 1;
  });
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!thread.waiting.load() && Clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(thread.waiting.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(resumed.load(), 0);
  thread.Resume();
  waiter.join();
  EXPECT_EQ(resumed.load(), 1);
  EXPECT_FALSE(thread.waiting);
}

static void IgnoreSignal(int) {}

TEST(Thread, PreciseSleepSleepsOnAfterASignal) {
  struct sigaction action{};
  struct sigaction previous{};
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: nanosleep returns EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  // Signals every few milliseconds until the sleep ends, so several land inside it.
  std::atomic<int> result{99};
  std::atomic<bool> sleeping{false};
  std::atomic<bool> woke{false};
  std::chrono::milliseconds slept{};
  std::thread sleeper([&] {
    sleeping.store(true);
    const auto start = Clock::now();
    result = quil::threading::PreciseSleep(0.12);
    slept = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    woke.store(true);
  });
  ASSERT_TRUE(Eventually([&] { return sleeping.load(); }));
  int sent = 0;
  while (!woke.load()) {
    pthread_kill(sleeper.native_handle(), SIGUSR1);
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sleeper.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_GE(sent, 10);
  EXPECT_EQ(result.load(), 0);
  EXPECT_GE(slept.count(), 119);
}

TEST(Thread, SleepsRejectBadDurations) {
  EXPECT_EQ(quil::threading::PreciseSleep(-1.0), -1);
  EXPECT_EQ(quil::threading::PreciseSleep(0.0 / 0.0), -1);
  EXPECT_EQ(quil::threading::PreciseSleep(0.0), 0);
  const auto start = Clock::now();
  quil::threading::ThreadSleep(-5);  // counts as no sleep at all, not as a huge one
  SThread::Sleep(-1);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  const auto before = Clock::now();
  quil::threading::ThreadSleep(5);
  EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(5));
}

}  // namespace
