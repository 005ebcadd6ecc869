#include "toolkit/threading/SIdle.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/threading/SStopRequest.h"
#include "toolkit/threading/SThread.h"
#include "toolkit/threading/STimer.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::threading {
namespace {

// One run of the idle thread; the thread keeps it alive until it has ended.
struct SIdleRun {
  SStopRequest stop;
  unsigned int interval = 0;
};

// The idle list, the live idle timers and the thread's state, all under one mutex: a
// registration and the start it may need, and a removal with the count and the stop it may
// need, are each one step, so no registration is ever left in a list nobody serves. The
// list is also only changed under the toolkit lock (which each pass holds), taken first.
struct IdleState {
  std::mutex mutex;
  std::vector<SIdleData> idledata;
  std::vector<const STimerIdle*> timers;  // oldest first
  SThread* idlethread = nullptr;
  std::shared_ptr<SIdleRun> run;
  bool idletimerrunning = false;
};

// Built before the load sequence and destroyed after the unload sequence (both ordinary
// static objects run later), so unloading the shared object frees it.
IdleState idleState __attribute__((init_priority(1000)));

IdleState& State() { return idleState; }

bool Same(const SIdleData& entry, void (**function)(void*), void* data) {
  return entry.function == function && entry.data == data;
}

bool NextEntry(std::size_t index, SIdleData& entry) {
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.mutex);
  if (index >= s.idledata.size()) return false;
  entry = s.idledata[index];
  return true;
}

// One pass: every registration in list order. The list's length is read again after
// each call, since a function may add or remove registrations.
void RunPass() {
  SIdleData entry{};
  for (std::size_t i = 0; NextEntry(i, entry); ++i) {
    if (entry.function == nullptr) continue;
    void (*const call)(void*) = *entry.function;
    if (call != nullptr) call(entry.data);
  }
}

std::atomic<void (*)()> afterPass{nullptr};

void RunAfterPass() {
  if (void (*const call)() = afterPass.load(std::memory_order_acquire)) call();
}

using Clock = std::chrono::steady_clock;

// Until when the host's own thread serves the toolkit (steady clock ticks; 0 for never).
std::atomic<Clock::rep> hostServesUntil{0};

// The pause after a pass: the period, or while the host serves, the rest of that span.
unsigned int NextPause(unsigned int interval) {
  const unsigned int period = interval > 0 ? interval : 1;
  const Clock::rep until = hostServesUntil.load(std::memory_order_relaxed);
  if (until == 0) return period;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(until) -
                                                                          Clock::now().time_since_epoch());
  return left.count() > static_cast<long long>(period) ? static_cast<unsigned int>(left.count()) : period;
}

// As RunLockedPasses, with the pause chosen after every pass.
void* IdleThreadFunction(void* argument) {
  auto* const handed = static_cast<std::shared_ptr<SIdleRun>*>(argument);
  const std::shared_ptr<SIdleRun> run = std::move(*handed);
  delete handed;
  while (!run->stop.Requested()) {
    if (!LockToolkitUnlessStopped(run->stop.stop)) break;
    RunPass();
    ToolkitLock().unlock();
    RunAfterPass();  // host calls, never under the toolkit lock
    if (run->stop.SleepUnlessStopped(NextPause(run->interval))) break;
  }
  return nullptr;
}

// With the state's mutex held.
void StartIdleThreadLocked(IdleState& s, unsigned int interval) {
  if (s.idletimerrunning) return;
  auto run = std::make_shared<SIdleRun>();
  run->interval = interval;
  auto* const thread = new SThread(2);
  auto* const handed = new std::shared_ptr<SIdleRun>(run);
  if (thread->Start(&IdleThreadFunction, handed) == 0) {
    delete handed;
    delete thread;
    return;
  }
  s.idlethread = thread;
  s.run = std::move(run);
  s.idletimerrunning = true;
}

// A thread taken out of the state, its stop already requested; End() waits for it (from
// the idle thread itself it only lets it go: the pass in progress is the caller). Waiting
// is done with no lock of ours held beyond what the caller holds: a stopped thread gives up
// waiting for the toolkit lock, and a registration made meanwhile starts a fresh thread.
struct EndingThread {
  SThread* thread = nullptr;
  void End() {
    if (thread == nullptr) return;
    thread->Join();
    delete thread;
    thread = nullptr;
  }
};

// With the state's mutex held.
EndingThread StopIdleThreadLocked(IdleState& s) {
  EndingThread ending;
  if (!s.idletimerrunning) return ending;
  if (s.run) s.run->stop.Request();
  ending.thread = s.idlethread;
  s.run.reset();
  s.idlethread = nullptr;
  s.idletimerrunning = false;
  return ending;
}

bool RemoveLocked(IdleState& s, void (**function)(void*), void* data) {
  for (auto it = s.idledata.begin(); it != s.idledata.end(); ++it) {
    if (!Same(*it, function, data)) continue;
    s.idledata.erase(it);
    return true;
  }
  return false;
}

}  // namespace

STimerIdle::STimerIdle(gui::SControl* timerControl, int timerId, int milliseconds, bool)
    : control(timerControl), function(nullptr), data(nullptr), id(static_cast<unsigned int>(timerId)),
      interval(static_cast<unsigned int>(milliseconds > 0 ? milliseconds : 0)) {
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.mutex);
  s.timers.push_back(this);
  StartIdleThreadLocked(s, interval);
}

STimerIdle::~STimerIdle() {
  EndingThread ending;
  {
    // Holding the toolkit lock means no pass is in progress on another thread.
    const SToolkitGuard pass;
    IdleState& s = State();
    const std::lock_guard<std::mutex> hold(s.mutex);
    std::erase(s.timers, this);
    RemoveLocked(s, function, data);
    if (s.idledata.empty()) ending = StopIdleThreadLocked(s);
  }
  ending.End();
}

bool AddIdleFunction(void (**function)(void*), void* data) {
  const SToolkitGuard pass;
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.mutex);
  for (const SIdleData& entry : s.idledata) {
    if (Same(entry, function, data)) return false;
  }
  s.idledata.push_back(SIdleData{data, function});
  // The last removal stopped the thread after this registration's timer started it: the
  // registration starts it again, at the period of the newest idle timer.
  if (!s.timers.empty()) StartIdleThreadLocked(s, s.timers.back()->interval);
  return true;
}

bool RemoveIdleFunction(void (**function)(void*), void* data) {
  const SToolkitGuard pass;
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.mutex);
  return RemoveLocked(s, function, data);
}

void HostServesFor(unsigned int milliseconds) {
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  hostServesUntil.store(until.time_since_epoch().count(), std::memory_order_relaxed);
}

int IdleFunctionCount() {
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.mutex);
  return static_cast<int>(s.idledata.size());
}

bool IdleThreadRunning() {
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.mutex);
  return s.idletimerrunning;
}

unsigned int IdleThreadInterval() {
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.mutex);
  return s.idletimerrunning && s.run ? s.run->interval : 0;
}

void StopIdleThread() {
  EndingThread ending;
  {
    const SToolkitGuard pass;
    IdleState& s = State();
    const std::lock_guard<std::mutex> hold(s.mutex);
    ending = StopIdleThreadLocked(s);
    s.idledata.clear();
  }
  ending.End();
}

void SetIdleAfterPass(void (*function)()) { afterPass.store(function, std::memory_order_release); }

void StopAllToolkitThreads() {
  StopIdleThread();
  StopAllTimerThreads();
}

}  // namespace quil::threading
