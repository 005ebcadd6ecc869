#include "toolkit/gui/SGlobals.h"

#include <chrono>
#include <cstring>

#include "toolkit/threading/SThread.h"

// Low 32 bits of a monotonic high-resolution clock: the time-stamp source for seeding.
static unsigned int TimeStamp() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<unsigned int>(ticks);
}

SGlobals::SGlobals()
    : controlCounter(0), reserved(0), arguments(nullptr), hostWindow(0), menu(nullptr), cursor(nullptr),
      random(quil::math::random::generator::SRandomMarsaglia::kDefaultSeed) {
  // The first reading only sets the clock going; the spread of a 3 ms sleep makes the seed.
  static_cast<void>(TimeStamp());
  quil::threading::SThread::Sleep(3);
  random.Seed(TimeStamp());
}

// Everything up to and including the last '/' or '\'.
static std::size_t DirectoryLength(const char* path) {
  const char* const slash = std::strrchr(path, '/');
  const char* const backslash = std::strrchr(path, '\\');
  const char* const last = slash > backslash ? slash : backslash;
  return last == nullptr ? 0 : static_cast<std::size_t>(last - path) + 1;
}

void SGlobals::SetBinaryData() {
  if (arguments == nullptr || arguments[0] == nullptr) return;
  const char* const path = arguments[0];
  const std::size_t directory = DirectoryLength(path);
  moduleDirectory.Clear(false);
  moduleDirectory.AppendBytes(path, static_cast<unsigned int>(directory));
  moduleName = path + directory;
}

int SGlobals::NextControlId() { return controlCounter.fetch_add(1) + 1; }

int SGlobals::TakeControlCounter() { return controlCounter.exchange(0); }
