#pragma once

#include <pthread.h>

#include <atomic>

namespace quil::threading {

// The scheduling priority for a priority class within [minimum, maximum]:
// class 2 the middle, classes 3 and 4 the maximum, any other class the minimum.
int ThreadPriorityFor(int priorityClass, int minimum, int maximum);

// A thin wrapper of one POSIX thread running a plain routine.
//
// The thread is created joinable and the handle stays valid until this object cancels,
// joins or is destroyed, so Cancel never strikes an unrelated thread that happens to reuse
// the id of one that has ended. Cancel and the destructor hand the thread over to the
// system (detach) so nothing leaks.
class SThread {
 public:
  void* (*routine)(void*);
  void* argument;
  std::atomic<bool> waiting;  // set by Wait, cleared by Resume
  int priority;               // priority class: 2 middle, 3 or 4 highest, else lowest
  std::atomic<bool> running;  // a thread was started and not cancelled or joined
  pthread_t handle;

  explicit SThread(int priorityClass);
  ~SThread();
  SThread(const SThread&) = delete;
  SThread& operator=(const SThread&) = delete;

  // Cancels a running thread, then starts routine(argument) on a new one.
  // Returns 1 when a thread was started, 0 otherwise (running tells the same).
  int Start(void* (*threadRoutine)(void*), void* threadArgument);
  // Requests cancellation of a running thread; running becomes false.
  void Cancel();
  // Lets the thread's resources go when it ends; Cancel and Join then do nothing to it.
  void Detach();
  // Waits for the thread to end (for routines that stop by themselves). Returns the
  // pthread_join result, or 0 when there is no thread to wait for. A thread cannot join
  // itself: called from the thread, it detaches instead and returns EDEADLK.
  int Join();
  // Sets waiting, then sleeps ms at a time until another thread calls Resume.
  void Wait(int ms);
  void Resume();
  void Finalize();

  static void Sleep(int ms);

 private:
  void Release();

  bool joinable_;  // handle refers to a thread not yet detached or joined
};

// Sleeps ms milliseconds (negative counts as 0); a signal may end the sleep early.
void ThreadSleep(int ms);

// Sleeps the given number of seconds, sleeping again for the rest after a signal.
// Returns the last nanosleep result (0, or -1 for a negative or invalid duration).
int PreciseSleep(double seconds);

}  // namespace quil::threading
