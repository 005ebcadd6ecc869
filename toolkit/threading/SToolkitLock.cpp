#include "toolkit/threading/SToolkitLock.h"

#include <chrono>
#include <thread>

namespace quil::threading {

std::recursive_mutex& ToolkitLock() {
  // Never destroyed: threads of other objects may still release it during exit.
  static auto* const lock = new std::recursive_mutex();
  return *lock;
}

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
