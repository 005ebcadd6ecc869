// A stop request for a worker thread that checks it between passes and while it sleeps,
// so stopping is prompt and never interrupts the work of a pass.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quil::threading {

class SStopRequest {
 public:
  std::atomic<bool> stop{false};

  void Request() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      stop.store(true, std::memory_order_release);
    }
    wake_.notify_all();
  }

  bool Requested() const { return stop.load(std::memory_order_acquire); }

  // Sleeps up to ms milliseconds; returns true when a stop was requested.
  bool SleepUnlessStopped(unsigned int ms) {
    std::unique_lock<std::mutex> hold(mutex_);
    return wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return Requested(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
};

}  // namespace quil::threading
