// Periodic timers: each started timer owns a thread that sends a timer event (type 9,
// kind 1, value = the timer's id) to its control at a fixed period. The first event goes
// out as soon as the thread starts.
//
// Stopping asks the thread to end and waits until the delivery in progress (if any) has
// finished; it never interrupts a listener. A timer stopped from inside its own delivery
// does not wait for itself: its thread ends as soon as that delivery returns.
#pragma once

#include <memory>

namespace quil::gui {
class SControl;
class SEvent;
}  // namespace quil::gui

namespace quil::threading {

class SThread;
struct STimerRun;

// How a timer thread hands its event to the control; the window toolkit installs it.
// It must skip a control whose clean-up has begun.
using STimerDelivery = void (*)(gui::SControl* control, gui::SEvent* event);
void SetTimerDelivery(STimerDelivery delivery);

class STimerObject {
 public:
  SThread* thread;  // owned; null when stopped
  gui::SControl* control;
  gui::SEvent* event;  // owned: type 9, kind 1
  unsigned int id;
  int interval;
  bool running;

  STimerObject();
  virtual ~STimerObject();
  STimerObject(const STimerObject&) = delete;
  STimerObject& operator=(const STimerObject&) = delete;

  // Starts a fresh thread, after stopping any previous one.
  virtual void Start(gui::SControl* timerControl, int timerId, unsigned int milliseconds);
  virtual void Stop();

  // One delivery, on the calling thread, under the toolkit lock.
  void Notification();
  // Sleeps one interval when a thread exists.
  void Sleep();

 private:
  std::shared_ptr<STimerRun> run_;
};

class STimer {
 public:
  gui::SControl* control;
  unsigned int interval;
  unsigned int id;
  bool running;
  STimerObject* object;  // owned

  STimer(gui::SControl* timerControl, unsigned int timerId, unsigned int reserved);
  virtual ~STimer();
  STimer(const STimer&) = delete;
  STimer& operator=(const STimer&) = delete;

  virtual void Start(unsigned int milliseconds);
  virtual void Stop();
};

// Stops every timer thread still running and waits for them; used before unloading.
void StopAllTimerThreads();
// Number of timer threads running now.
int RunningTimerThreads();

}  // namespace quil::threading
