// Whether the calling thread holds the toolkit lock: what the plug-in checks before every
// call into a host.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "toolkit/threading/SToolkitLock.h"

namespace {

using quil::threading::SToolkitGuard;
using quil::threading::ToolkitLock;
using quil::threading::ToolkitLockHeld;

// Holds go 0, 1, 2, 1, 0 on one thread, so the lock must be recursive and the answer true until
// the last release.
TEST(ToolkitLockHeld, FollowsThisThreadsHoldsAtAnyDepth) {
  EXPECT_FALSE(ToolkitLockHeld());
  {
    const SToolkitGuard outer;
    EXPECT_TRUE(ToolkitLockHeld());
    {
      const SToolkitGuard inner;
      EXPECT_TRUE(ToolkitLockHeld());
    }
    EXPECT_TRUE(ToolkitLockHeld()) << "the outer hold is still there";
  }
  EXPECT_FALSE(ToolkitLockHeld());
  // A hold taken without a guard must count too; nothing releases it but the explicit unlock.
  ASSERT_TRUE(ToolkitLock().try_lock());
  EXPECT_TRUE(ToolkitLockHeld());
  ToolkitLock().unlock();
  EXPECT_FALSE(ToolkitLockHeld());
}

TEST(ToolkitLockHeld, AnotherThreadsHoldIsNotOurs) {
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    const SToolkitGuard hold;
    // Set once the guard has the lock, so the checks below run while it is taken.
    held.store(true);
    while (!release.load()) std::this_thread::yield();
  });
  while (!held.load()) std::this_thread::yield();
  EXPECT_FALSE(ToolkitLockHeld());
  EXPECT_FALSE(ToolkitLock().try_lock());
  EXPECT_FALSE(ToolkitLockHeld()) << "a failed try leaves nothing counted";
  // The checks above are EXPECTs so that a failure still gets here: leaving early would destroy a
  // joinable thread, which terminates the program.
  release.store(true);
  holder.join();
}

}  // namespace
