// Program data is shared by the audio thread, the host's threads and the editor without a
// lock. Every such field is read and written through these relaxed atomic accesses, in place,
// so the record keeps its byte layout and no access is a data race.
#pragma once

#include <atomic>

template <typename T>
inline T SharedLoad(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T>
inline void SharedStore(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Sets or clears bits as one atomic read-modify-write, so a change another thread makes to
// the other bits of the same field at the same moment is never lost.
template <typename T>
inline void SharedSetBits(T& field, T bits) {
  std::atomic_ref<T>(field).fetch_or(bits, std::memory_order_relaxed);
}

template <typename T>
inline void SharedClearBits(T& field, T bits) {
  std::atomic_ref<T>(field).fetch_and(static_cast<T>(~bits), std::memory_order_relaxed);
}
