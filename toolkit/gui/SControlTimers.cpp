// A control's periodic timer and idle-thread registration.
#include "toolkit/gui/SControl.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/threading/SIdle.h"
#include "toolkit/threading/STimer.h"

namespace quil::gui {
namespace {

// Timer threads deliver through this; a control whose clean-up has begun gets nothing.
void DeliverTimerEvent(SControl* control, SEvent* record) {
  if (control == nullptr || control->cleaning.load()) return;
  control->SendEvent(record);
}

void InstallTimerDelivery() { threading::SetTimerDelivery(&DeliverTimerEvent); }

unsigned int NextId(SGlobals* globals) {
  return globals != nullptr ? static_cast<unsigned int>(globals->NextControlId()) : 0u;
}

}  // namespace

// Replaces the control's one main timer: the old one is stopped and deleted first, since its
// pointer is overwritten below. With start false the interval is not used and the timer waits for
// StartTimer.
void SControl::CreateTimer(int interval, bool start) {
  InstallTimerDelivery();
  StopTimer(true);
  style |= kStyleHasTimer;
  timerId = NextId(globals);
  timer = new threading::STimer(this, timerId, 0);
  if (start) timer->Start(static_cast<unsigned int>(interval));
}

// Makes a further timer beside the main one. No field here keeps it, so StartTimer and StopTimer
// do not reach it and the caller must hold on to the result.
threading::STimer* SControl::AddTimer(int interval, bool start) {
  InstallTimerDelivery();
  EnableEventHandler(kEventTimer);
  AddEventListener(this, kEventTimer);
  auto* const added = new threading::STimer(this, NextId(globals), 0);
  if (start) added->Start(static_cast<unsigned int>(interval));
  return added;
}

void SControl::StartTimer(int interval) {
  if (timer != nullptr) timer->Start(static_cast<unsigned int>(interval));
}

// With destroy false the timer object stays and StartTimer can run it again; with true, both calls
// do nothing until the next CreateTimer.
void SControl::StopTimer(bool destroy) {
  if (timer == nullptr) return;
  timer->Stop();
  if (!destroy) return;
  delete timer;
  timer = nullptr;
  timerId = 0;
}

void SControl::TimerProc(int) {}

void SControl::CreateIdleTimer(int interval, bool flag) {
  if (idleTimer != nullptr) return;
  idleTimer = new threading::STimerIdle(this, static_cast<int>(NextId(globals)), interval, flag);
}

void SControl::CreateIdleFunction(void (**function)(void*), void* data) {
  if (idleTimer == nullptr) return;
  idleTimer->function = function;
  idleTimer->data = data;
  threading::AddIdleFunction(function, data);
}

// The function and data are read from idleTimer, so call this before DestroyIdleTimer; after that,
// nothing is removed here.
void SControl::DestroyIdleFunction() {
  if (idleTimer != nullptr) threading::RemoveIdleFunction(idleTimer->function, idleTimer->data);
}

void SControl::DestroyIdleTimer() {
  delete idleTimer;
  idleTimer = nullptr;
}

}  // namespace quil::gui
