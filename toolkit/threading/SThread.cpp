/*
 * Runs a routine on a POSIX thread and tracks whether the handle still belongs to the object.
 * Start creates the thread joinable; Cancel, Detach or Join then gives the handle up once, and
 * joinable_ keeps later calls away from it. running is separate: it stays true when the routine
 * returns by itself, until Cancel or Join. The sleep functions at the end need no SThread.
 */
#include "toolkit/threading/SThread.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

namespace quil::threading {

int ThreadPriorityFor(int priorityClass, int minimum, int maximum) {
  // With limits 1 and 99 this gives 1 + (98 >> 1) = 50.
  if (priorityClass == 2) return minimum + ((maximum - minimum) >> 1);
  if (priorityClass == 3 || priorityClass == 4) return maximum;
  return minimum;
}

SThread::SThread(int priorityClass)
    : routine(nullptr), argument(nullptr), waiting(false), priority(priorityClass), running(false),
      handle(), joinable_(false) {}

SThread::~SThread() { Cancel(); }

// Attributes for a new thread of the given class; false when the policy's range is unusable.
static bool PrepareAttributes(pthread_attr_t& attributes, int priorityClass) {
  int policy = 0;
  if (pthread_attr_getschedpolicy(&attributes, &policy) != 0) return false;
  const int minimum = sched_get_priority_min(policy);
  const int maximum = sched_get_priority_max(policy);
  if (minimum < 0 || maximum < 0) return false;
  if (pthread_attr_setschedpolicy(&attributes, SCHED_OTHER) != 0) return false;
  sched_param parameters{};
  parameters.sched_priority = ThreadPriorityFor(priorityClass, minimum, maximum);
  return pthread_attr_setschedparam(&attributes, &parameters) == 0;
}

int SThread::Start(void* (*threadRoutine)(void*), void* threadArgument) {
  if (running.load()) Cancel();
  Release();
  routine = threadRoutine;
  argument = threadArgument;
  // A null argument is refused like a null routine, even if the routine would ignore it; by now
  // any earlier thread has been cancelled.
  if (routine == nullptr || argument == nullptr) return 0;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  if (!PrepareAttributes(attributes, priority)) {
    pthread_attr_destroy(&attributes);
    running.store(false);
    return 0;
  }
  const int created = pthread_create(&handle, &attributes, routine, argument);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    running.store(false);
    return 0;
  }
  joinable_ = true;
  running.store(true);
  waiting.store(false);
  return 1;
}

// Does not wait: the routine may still be running on return, so its argument must outlive it.
// After Detach running is still true, and the joinable_ test keeps pthread_cancel off a handle
// that may be stale.
void SThread::Cancel() {
  if (running.exchange(false) && joinable_) pthread_cancel(handle);
  Release();
}

void SThread::Detach() { Release(); }

int SThread::Join() {
  if (!joinable_) return 0;
  if (pthread_equal(handle, pthread_self())) {
    Release();
    return EDEADLK;
  }
  // Given up before blocking, since pthread_join consumes the handle and it must not be detached
  // afterwards.
  joinable_ = false;
  running.store(false);
  return pthread_join(handle, nullptr);
}

void SThread::Release() {
  if (!joinable_) return;
  joinable_ = false;
  pthread_detach(handle);
}

// Resume is noticed only between sleeps, so the return can lag it by about ms.
void SThread::Wait(int ms) {
  waiting.store(true);
  while (waiting.load()) Sleep(ms);
}

void SThread::Resume() { waiting.store(false); }

void SThread::Finalize() {}

void SThread::Sleep(int ms) { ThreadSleep(ms); }

void ThreadSleep(int ms) {
  // usleep takes a 32-bit count of microseconds: longer sleeps go in pieces. Keeping the
  // request out of this frame also keeps cancelled threads clean under AddressSanitizer,
  // which cannot unpoison frames that a cancellation unwinds.
  constexpr long long kPieceMs = 4000000;
  long long remaining = ms > 0 ? ms : 0;
  // For 9000000 ms: two pieces of 4000000, then 1000000 below.
  while (remaining > kPieceMs) {
    usleep(static_cast<useconds_t>(kPieceMs * 1000));
    remaining -= kPieceMs;
  }
  usleep(static_cast<useconds_t>(remaining * 1000));
}

int PreciseSleep(double seconds) {
  if (!(seconds >= 0.0)) return -1;  // negative or NaN: nanosleep would refuse it
  // Keep the whole seconds inside a 32-bit time_t.
  const double whole = std::trunc(seconds > 2147483647.0 ? 2147483647.0 : seconds);
  const double fraction = seconds > 2147483647.0 ? 0.0 : seconds - whole;
  // 2.25 seconds becomes 2 s and 250000000 ns.
  timespec request{static_cast<time_t>(whole), static_cast<long>(fraction * 1e9)};
  timespec remaining{};
  int result = nanosleep(&request, &remaining);
  while (result != 0 && errno == EINTR) {
    // Only the unslept part is requested again, so repeated signals do not restart the full
    // duration.
    request = remaining;
    result = nanosleep(&request, &remaining);
  }
  return result;
}

}  // namespace quil::threading
