#pragma once

#include <pthread.h>

#include <atomic>

namespace quil::threading {

// An abstract lock. Lock and Unlock return an int whose meaning each lock defines.
class SMutexBase {
 public:
  virtual ~SMutexBase() = default;
  virtual int Lock() = 0;
  virtual int Unlock() = 0;
};

// A blocking POSIX mutex with default attributes.
// Lock and Unlock return the pthread result (0 on success, an error number otherwise).
class SMutexOS : public SMutexBase {
 public:
  pthread_mutex_t mutex;
  std::atomic<bool> locked;  // set while this object believes it is held
  bool valid;                // pthread_mutex_init returned 0

  SMutexOS();
  ~SMutexOS() override;
  SMutexOS(const SMutexOS&) = delete;
  SMutexOS& operator=(const SMutexOS&) = delete;

  int Lock() override;
  int Unlock() override;
};

// A spin lock on an atomic counter that gives up the processor between tries.
// Not re-entrant and not owner-aware: a second Lock by the holder spins until some
// thread unlocks. Meant for very short critical sections; never blocks in the kernel.
class SMutexID : public SMutexBase {
 public:
  std::atomic<int> counter;
  std::atomic<bool> locked;

  SMutexID();
  ~SMutexID() override;
  SMutexID(const SMutexID&) = delete;
  SMutexID& operator=(const SMutexID&) = delete;

  // Returns 0 once the lock is held: the int result of SMutexBase cannot carry the lock's
  // own address on a 64-bit build, and no caller needs it.
  int Lock() override;
  // Returns the counter's value before the decrement. Unlocking a lock that is not
  // held changes nothing and returns the current counter.
  int Unlock() override;
};

}  // namespace quil::threading
