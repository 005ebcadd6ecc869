#include "toolkit/threading/SIdle.h"

#include <atomic>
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

// The idle list and the thread's state. The list is only changed under the toolkit lock
// (which each pass holds) and under its own small mutex (for readers outside a pass).
struct IdleState {
  std::mutex listMutex;
  std::vector<SIdleData> idledata;
  std::mutex threadMutex;  // guards the three below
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
  const std::lock_guard<std::mutex> hold(s.listMutex);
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

void* IdleThreadFunction(void* argument) {
  auto* const handed = static_cast<std::shared_ptr<SIdleRun>*>(argument);
  const std::shared_ptr<SIdleRun> run = std::move(*handed);
  delete handed;
  RunLockedPasses(run->stop, run->interval, RunPass, RunAfterPass);
  return nullptr;
}

void StartIdleThread(unsigned int interval) {
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.threadMutex);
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

// Takes the thread out of the state, asks it to stop and waits for it (from the idle
// thread itself it only lets it go: the pass in progress is the caller).
void EndIdleThread() {
  IdleState& s = State();
  SThread* thread = nullptr;
  std::shared_ptr<SIdleRun> run;
  {
    const std::lock_guard<std::mutex> hold(s.threadMutex);
    if (!s.idletimerrunning) return;
    thread = s.idlethread;
    run = std::move(s.run);
    s.idlethread = nullptr;
    s.idletimerrunning = false;
  }
  if (run) run->stop.Request();
  if (thread == nullptr) return;
  thread->Join();
  delete thread;
}

}  // namespace

STimerIdle::STimerIdle(gui::SControl* timerControl, int timerId, int milliseconds, bool)
    : control(timerControl), function(nullptr), data(nullptr), id(static_cast<unsigned int>(timerId)),
      interval(static_cast<unsigned int>(milliseconds > 0 ? milliseconds : 0)) {
  StartIdleThread(interval);
}

STimerIdle::~STimerIdle() {
  RemoveIdleFunction(function, data);
  if (IdleFunctionCount() == 0) EndIdleThread();
}

bool AddIdleFunction(void (**function)(void*), void* data) {
  const SToolkitGuard pass;
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.listMutex);
  for (const SIdleData& entry : s.idledata) {
    if (Same(entry, function, data)) return false;
  }
  s.idledata.push_back(SIdleData{data, function});
  return true;
}

bool RemoveIdleFunction(void (**function)(void*), void* data) {
  // Holding the toolkit lock means no pass is in progress on another thread.
  const SToolkitGuard pass;
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.listMutex);
  for (auto it = s.idledata.begin(); it != s.idledata.end(); ++it) {
    if (!Same(*it, function, data)) continue;
    s.idledata.erase(it);
    return true;
  }
  return false;
}

int IdleFunctionCount() {
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.listMutex);
  return static_cast<int>(s.idledata.size());
}

bool IdleThreadRunning() {
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.threadMutex);
  return s.idletimerrunning;
}

unsigned int IdleThreadInterval() {
  IdleState& s = State();
  const std::lock_guard<std::mutex> hold(s.threadMutex);
  return s.idletimerrunning && s.run ? s.run->interval : 0;
}

void StopIdleThread() {
  EndIdleThread();
  IdleState& s = State();
  const SToolkitGuard pass;
  const std::lock_guard<std::mutex> hold(s.listMutex);
  s.idledata.clear();
}

void SetIdleAfterPass(void (*function)()) { afterPass.store(function, std::memory_order_release); }

void StopAllToolkitThreads() {
  StopIdleThread();
  StopAllTimerThreads();
}

}  // namespace quil::threading
