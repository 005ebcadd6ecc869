// The one lock of the window toolkit.
//
// It serialises everything that touches controls from more than one thread:
//   - the event function (SControl::eventProc) and so DispatchPendingEvents,
//   - each pass of the idle thread (all registered idle functions run under it),
//   - each delivery of a periodic timer's event,
//   - registering and removing idle functions, and adding and removing controls in the
//     registry of live controls (so a control is never destroyed while another thread
//     dispatches to it).
// It is recursive: a handler may destroy controls, stop timers or remove idle functions.
// The audio thread never takes it.
#pragma once

#include <atomic>
#include <mutex>

#include "toolkit/threading/SStopRequest.h"

namespace quil::threading {

// The toolkit's recursive mutex; it also counts how deep the calling thread holds it, so
// that code which must never run under it (calls into a host) can check.
class SToolkitMutex {
 public:
  void lock();
  void unlock();
  bool try_lock();

 private:
  std::recursive_mutex mutex_;
};

SToolkitMutex& ToolkitLock();

// True while the calling thread holds the toolkit lock.
bool ToolkitLockHeld();

// Holds the toolkit lock for a scope.
class SToolkitGuard {
 public:
  SToolkitGuard() { ToolkitLock().lock(); }
  ~SToolkitGuard() { ToolkitLock().unlock(); }
  SToolkitGuard(const SToolkitGuard&) = delete;
  SToolkitGuard& operator=(const SToolkitGuard&) = delete;
};

// Takes the toolkit lock for a worker thread, giving up when stop becomes true, so that
// a thread that holds the lock can stop the worker and wait for it. True when taken.
bool LockToolkitUnlessStopped(const std::atomic<bool>& stop);

// The loop of the idle thread and of every timer thread: pass() under the toolkit lock,
// then a sleep of interval ms (at least 1, so an interval of 0 never spins), until a stop
// is requested. The stop is seen while waiting for the lock and while sleeping, never in
// the middle of a pass.
// afterUnlock() runs after each pass once the lock is released.
template <typename Pass, typename AfterUnlock>
void RunLockedPasses(SStopRequest& stop, unsigned int interval, Pass pass, AfterUnlock afterUnlock) {
  const unsigned int period = interval > 0 ? interval : 1;
  while (!stop.Requested()) {
    if (!LockToolkitUnlessStopped(stop.stop)) return;
    pass();
    ToolkitLock().unlock();
    afterUnlock();
    if (stop.SleepUnlessStopped(period)) return;
  }
}

template <typename Pass>
void RunLockedPasses(SStopRequest& stop, unsigned int interval, Pass pass) {
  RunLockedPasses(stop, interval, pass, [] {});
}

}  // namespace quil::threading
