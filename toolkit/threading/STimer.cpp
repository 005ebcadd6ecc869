#include "toolkit/threading/STimer.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <vector>

#include "toolkit/gui/SEvent.h"
#include "toolkit/threading/SStopRequest.h"
#include "toolkit/threading/SThread.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::threading {

// What a timer thread shares with its timer. The thread keeps it alive, so a timer that
// is destroyed by its own listener leaves the thread nothing dangling to read.
struct STimerRun {
  SStopRequest stop;
  gui::SControl* control = nullptr;
  gui::SEvent* event = nullptr;  // valid while no stop is requested
  unsigned int interval = 0;
};

namespace {

std::atomic<STimerDelivery> timerDelivery{nullptr};

// Timers whose thread runs, so unloading can stop them all.
// Built before the load sequence and destroyed after the unload sequence (both ordinary
// static objects run later), so unloading the shared object frees it.
std::mutex runningMutex __attribute__((init_priority(1000)));
std::vector<STimerObject*> runningTimers __attribute__((init_priority(1000)));

std::mutex& RunningMutex() { return runningMutex; }
std::vector<STimerObject*>& RunningTimers() { return runningTimers; }

void AddRunning(STimerObject* object) {
  const std::lock_guard<std::mutex> hold(RunningMutex());
  RunningTimers().push_back(object);
}

void RemoveRunning(STimerObject* object) {
  const std::lock_guard<std::mutex> hold(RunningMutex());
  auto& timers = RunningTimers();
  timers.erase(std::remove(timers.begin(), timers.end(), object), timers.end());
}

void Deliver(gui::SControl* control, gui::SEvent* event) {
  const STimerDelivery delivery = timerDelivery.load(std::memory_order_acquire);
  if (control == nullptr || event == nullptr || delivery == nullptr) return;
  event->ticks = static_cast<unsigned int>(clock());
  delivery(control, event);
}

// The first event goes out at once, before the first pause.
void* TimerJob(void* argument) {
  auto* const handed = static_cast<std::shared_ptr<STimerRun>*>(argument);
  const std::shared_ptr<STimerRun> run = std::move(*handed);
  delete handed;
  RunLockedPasses(run->stop, run->interval, [&run] { Deliver(run->control, run->event); });
  return nullptr;
}

// Asks the thread to end and waits for it, unless this is the thread itself.
void EndThread(SThread* thread, const std::shared_ptr<STimerRun>& run) {
  if (run) run->stop.Request();
  if (thread == nullptr) return;
  thread->Join();  // from the timer's own thread this only lets it go
  delete thread;
}

}  // namespace

void SetTimerDelivery(STimerDelivery delivery) { timerDelivery.store(delivery, std::memory_order_release); }

STimerObject::STimerObject()
    : thread(nullptr), control(nullptr), event(new gui::SEvent()), id(0), interval(0), running(false) {
  event->type = gui::kEventTimer;
  event->kind = gui::kEventKindValue;
}

STimerObject::~STimerObject() {
  Stop();
  delete event;
}

void STimerObject::Start(gui::SControl* timerControl, int timerId, unsigned int milliseconds) {
  Stop();
  control = timerControl;
  id = static_cast<unsigned int>(timerId);
  interval = static_cast<int>(milliseconds);
  running = true;
  event->sender = control;
  event->value = timerId;

  run_ = std::make_shared<STimerRun>();
  run_->control = control;
  run_->event = event;
  run_->interval = milliseconds;
  thread = new SThread(2);
  auto* const handed = new std::shared_ptr<STimerRun>(run_);
  if (thread->Start(&TimerJob, handed) == 0) {
    delete handed;
    delete thread;
    thread = nullptr;
    run_.reset();
    return;
  }
  AddRunning(this);
}

void STimerObject::Stop() {
  running = false;
  RemoveRunning(this);
  SThread* const ending = thread;
  thread = nullptr;
  EndThread(ending, run_);
  run_.reset();
  id = 0;
}

void STimerObject::Notification() {
  const SToolkitGuard hold;
  Deliver(control, event);
}

void STimerObject::Sleep() {
  if (thread != nullptr) SThread::Sleep(interval);
}

STimer::STimer(gui::SControl* timerControl, unsigned int timerId, unsigned int)
    : control(timerControl), interval(0), id(timerId), running(false), object(new STimerObject()) {}

STimer::~STimer() {
  if (running) object->Stop();
  delete object;
}

void STimer::Start(unsigned int milliseconds) {
  interval = milliseconds;
  object->Start(control, static_cast<int>(id), milliseconds);
  running = true;
}

void STimer::Stop() {
  object->Stop();
  running = false;
}

void StopAllTimerThreads() {
  for (;;) {
    STimerObject* object = nullptr;
    {
      const std::lock_guard<std::mutex> hold(RunningMutex());
      if (RunningTimers().empty()) return;
      object = RunningTimers().back();
    }
    object->Stop();
  }
}

int RunningTimerThreads() {
  const std::lock_guard<std::mutex> hold(RunningMutex());
  return static_cast<int>(RunningTimers().size());
}

}  // namespace quil::threading
