/*
 * Replaces the global operator new and delete so that a test can count what a stretch of code
 * allocates and releases. The forms of new lead to Allocate and those of delete to Release, and
 * both add to process-wide totals only while the calling thread's tArmed is set. An
 * AllocationWatch sets that flag for its lifetime and keeps the totals it found at the start, so
 * its getters return differences.
 */
#include "tests/support/AllocationWatch.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> gAllocations{0};
std::atomic<long> gReleases{0};
// Per thread, so threads that hold no watch add nothing to the totals. It is a flag and not a
// depth: the first watch destroyed on a thread ends the counting there.
thread_local bool tArmed = false;

void* Allocate(std::size_t size, std::size_t alignment) {
  if (tArmed) gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which AllocateOrThrow would take for exhausted memory, while new
  // has to give a real pointer even for no bytes.
  if (size == 0) size = 1;
  void* memory = nullptr;
  // malloc already aligns for max_align_t, so only stricter alignments need posix_memalign.
  if (alignment <= alignof(std::max_align_t)) {
    memory = std::malloc(size);
  } else if (posix_memalign(&memory, alignment, size) != 0) {
    memory = nullptr;
  }
  return memory;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* const memory = Allocate(size, alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void Release(void* memory) {
  // Deleting null is legal and released nothing, so it is not counted.
  if (memory == nullptr) return;
  if (tArmed) gReleases.fetch_add(1, std::memory_order_relaxed);
  // free accepts memory from malloc and posix_memalign alike, which is why the delete forms can
  // drop their size and alignment arguments.
  std::free(memory);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

namespace velgate::testing {

AllocationWatch::AllocationWatch() : allocations_(gAllocations.load()), releases_(gReleases.load()) { tArmed = true; }
AllocationWatch::~AllocationWatch() { tArmed = false; }
long AllocationWatch::Allocations() const { return gAllocations.load() - allocations_; }
long AllocationWatch::Releases() const { return gReleases.load() - releases_; }

}  // namespace velgate::testing

void* operator new(std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
