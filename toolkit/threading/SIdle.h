// The idle thread: one thread for the whole process that calls every registered idle
// function once per period. The first idle timer created while the thread is not running
// starts it with its own interval; destroying an idle timer when the list is empty stops
// it; a registration made while it is stopped and an idle timer lives starts it again with
// the newest timer's interval. Each of these is one step under one lock, whatever other
// threads create, register and destroy meanwhile.
//
// Each pass runs under the toolkit lock. Stopping asks the thread to end and waits until
// its pass has finished; it never interrupts a function. Removing a registration also
// waits for a pass in progress, so once removal returns the function is not running and
// will not run again (unless removal is called from inside the pass itself).
#pragma once

namespace quil::gui {
class SControl;
}

// One registration: the data, and the address of a variable that holds the function.
// The owner may change the variable (under the toolkit lock, since a pass may be reading
// it); the idle thread reads it on every call.
struct SIdleData {
  void* data;
  void (**function)(void*);
};

namespace quil::threading {

class STimerIdle {
 public:
  gui::SControl* control;
  void (**function)(void*);
  void* data;
  unsigned int id;
  unsigned int interval;

  // Starts the idle thread with this interval when it is not running.
  STimerIdle(gui::SControl* timerControl, int timerId, int milliseconds, bool flag);
  // Removes this object's registration; stops the idle thread when none is left.
  ~STimerIdle();
  STimerIdle(const STimerIdle&) = delete;
  STimerIdle& operator=(const STimerIdle&) = delete;
};

// Appends the pair unless it is already registered (false when it was); starts the idle
// thread when it is not running and an idle timer lives.
bool AddIdleFunction(void (**function)(void*), void* data);
// Removes the first registration equal to the pair. False when there was none.
bool RemoveIdleFunction(void (**function)(void*), void* data);
int IdleFunctionCount();

// Says that the host's own thread dispatches our events and runs the refreshes for the next
// `milliseconds` (each call starts the span again). Meanwhile the idle thread's passes are
// that span apart instead of one period, so it stays asleep while it has nothing to do, and
// is back at its period at most that long after the host stopped.
void HostServesFor(unsigned int milliseconds);

bool IdleThreadRunning();
// The period of the running idle thread in milliseconds; 0 when it is not running.
unsigned int IdleThreadInterval();
// Stops the idle thread (waiting for its pass) and forgets every registration.
void StopIdleThread();

// A function the idle thread calls after every pass, outside the toolkit lock: for work
// that must never run under it, such as calls into a host. One for the process; null for
// none.
void SetIdleAfterPass(void (*function)());

// Stops the idle thread and every periodic timer's thread, waiting for each to finish its
// pass. Called first when the shared object is unloaded.
void StopAllToolkitThreads();

}  // namespace quil::threading
