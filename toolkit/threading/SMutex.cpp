#include "toolkit/threading/SMutex.h"

#include <cerrno>
#include <ctime>

namespace quil::threading {

SMutexOS::SMutexOS() : mutex(), locked(false), valid(false) {
  valid = pthread_mutex_init(&mutex, nullptr) == 0;
}

SMutexOS::~SMutexOS() {
  if (locked.load()) Unlock();
  if (valid) pthread_mutex_destroy(&mutex);
}

int SMutexOS::Lock() {
  if (!valid) return EINVAL;  // an uninitialised mutex must never reach pthread
  const int result = pthread_mutex_lock(&mutex);
  if (result != EINVAL && result != EDEADLK) locked.store(true);
  return result;
}

int SMutexOS::Unlock() {
  if (!valid) return EINVAL;
  // Unlocking a default mutex that is not held is undefined; report it as the
  // error-checking mutex would instead.
  if (!locked.load()) return EPERM;
  // Cleared before the unlock: once unlocked, the next holder sets it again.
  locked.store(false);
  const int result = pthread_mutex_unlock(&mutex);
  if (result == EPERM || result == EINVAL) locked.store(true);
  return result;
}

SMutexID::SMutexID() : counter(0), locked(false) {}

SMutexID::~SMutexID() {
  if (locked.exchange(false)) counter.fetch_sub(1, std::memory_order_release);
}

static void GiveUpProcessor() {
  const timespec zero{0, 0};
  nanosleep(&zero, nullptr);
}

int SMutexID::Lock() {
  while (counter.fetch_add(1, std::memory_order_acquire) > 0) {
    counter.fetch_sub(1, std::memory_order_relaxed);
    GiveUpProcessor();
  }
  locked.store(true, std::memory_order_relaxed);
  return 0;
}

int SMutexID::Unlock() {
  // Cleared before the decrement, so the flag of the next holder is never overwritten.
  // An unheld lock must not be decremented: a negative counter would let two threads in.
  if (!locked.exchange(false, std::memory_order_relaxed)) return counter.load(std::memory_order_relaxed);
  return counter.fetch_sub(1, std::memory_order_release);
}

}  // namespace quil::threading
