#include "toolkit/threading/SToolkitLock.h"

namespace quil::threading {

std::recursive_timed_mutex& ToolkitLock() {
  // Never destroyed: threads of other objects may still release it during exit.
  static auto* const lock = new std::recursive_timed_mutex();
  return *lock;
}

bool LockToolkitUnlessStopped(const std::atomic<bool>& stop) {
  constexpr auto kRetry = std::chrono::milliseconds(2);
  while (!stop.load(std::memory_order_acquire)) {
    if (ToolkitLock().try_lock_for(kRetry)) {
      if (!stop.load(std::memory_order_acquire)) return true;
      ToolkitLock().unlock();
      return false;
    }
  }
  return false;
}

}  // namespace quil::threading
