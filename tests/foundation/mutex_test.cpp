#include "toolkit/threading/SMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using quil::threading::SMutexBase;
using quil::threading::SMutexID;
using quil::threading::SMutexOS;

TEST(MutexOS, LockAndUnlockResults) {
  SMutexOS m;
  EXPECT_TRUE(m.valid);
  EXPECT_FALSE(m.locked);
  EXPECT_EQ(m.Lock(), 0);
  EXPECT_TRUE(m.locked);
  EXPECT_EQ(m.Unlock(), 0);
  EXPECT_FALSE(m.locked);
  EXPECT_EQ(m.Unlock(), EPERM);  // not held: refused, nothing changes
  EXPECT_FALSE(m.locked);
  EXPECT_EQ(m.Lock(), 0);  // still usable afterwards
  EXPECT_EQ(m.Unlock(), 0);
}

TEST(MutexOS, DestroyingAHeldMutexUnlocksIt) {
  auto* m = new SMutexOS();
  ASSERT_EQ(m->Lock(), 0);
  delete m;  // must not hang or report a busy mutex to the sanitizers
}

TEST(MutexID, FreeLockAndUnlockCounts) {
  SMutexID m;
  EXPECT_EQ(m.counter.load(), 0);
  EXPECT_EQ(m.Lock(), 0);
  EXPECT_EQ(m.counter.load(), 1);
  EXPECT_TRUE(m.locked);
  EXPECT_EQ(m.Unlock(), 1);
  EXPECT_EQ(m.counter.load(), 0);
  EXPECT_FALSE(m.locked);
  // An unheld lock is not driven negative, which would let two threads in later.
  EXPECT_EQ(m.Unlock(), 0);
  EXPECT_EQ(m.counter.load(), 0);
}

TEST(MutexID, SecondLockerWaitsForTheHolder) {
  SMutexID m;
  ASSERT_EQ(m.Lock(), 0);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    m.Lock();
    entered = true;
    m.Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(entered.load());
  m.Unlock();
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(m.counter.load(), 0);
}

// A plain counter guarded by the lock must come out exact.
static void ExpectExclusive(SMutexBase& lock) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  long long guarded = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        lock.Lock();
        guarded = guarded + 1;
        lock.Unlock();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(guarded, static_cast<long long>(kThreads) * kRounds);
}

TEST(MutexID, ExclusiveUnderContention) {
  SMutexID m;
  ExpectExclusive(m);
  EXPECT_EQ(m.counter.load(), 0);
  EXPECT_FALSE(m.locked);
}

TEST(MutexOS, ExclusiveUnderContention) {
  SMutexOS m;
  ExpectExclusive(m);
  EXPECT_FALSE(m.locked);
}

}  // namespace
