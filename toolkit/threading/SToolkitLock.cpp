#include "toolkit/threading/SToolkitLock.h"

#include <chrono>
#include <thread>

namespace quil::threading {

namespace {
// Built before the load sequence and destroyed after the unload sequence (both ordinary
// static objects run later), so unloading the shared object frees it.
SToolkitMutex toolkitLock __attribute__((init_priority(1000)));
thread_local int heldDepth = 0;
}  // namespace

void SToolkitMutex::lock() {
  mutex_.lock();
  ++heldDepth;
}

void SToolkitMutex::unlock() {
  --heldDepth;
  mutex_.unlock();
}

bool SToolkitMutex::try_lock() {
  if (!mutex_.try_lock()) return false;
  ++heldDepth;
  return true;
}

SToolkitMutex& ToolkitLock() { return toolkitLock; }

bool ToolkitLockHeld() { return heldDepth > 0; }

bool LockToolkitUnlessStopped(const std::atomic<bool>& stop) {
  // Polls rather than blocks, so a stop request is seen while another thread holds it.
  constexpr auto kRetry = std::chrono::milliseconds(1);
  while (!stop.load(std::memory_order_acquire)) {
    if (ToolkitLock().try_lock()) {
      if (!stop.load(std::memory_order_acquire)) return true;
      ToolkitLock().unlock();
      return false;
    }
    std::this_thread::sleep_for(kRetry);
  }
  return false;
}

}  // namespace quil::threading
