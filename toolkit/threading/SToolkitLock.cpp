#include "toolkit/threading/SToolkitLock.h"

#include <chrono>
#include <thread>

namespace quil::threading {

namespace {
// Built before the load sequence and destroyed after the unload sequence (both ordinary
// static objects run later), so unloading the shared object frees it.
std::recursive_mutex toolkitLock __attribute__((init_priority(1000)));
}  // namespace

std::recursive_mutex& ToolkitLock() { return toolkitLock; }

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
