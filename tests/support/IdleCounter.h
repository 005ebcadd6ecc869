#pragma once

#include <atomic>

namespace velgate::testing {

// An idle function that counts its calls in the std::atomic<int> it is registered with.
inline void CountIdleCall(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }

}  // namespace velgate::testing
