// One JACK period through the engine's routing entry: the input port's events are read where
// libjack keeps them, routed, and written straight to the output port at their frames in the
// same period. No event records and no effect record in between.
//
// Runs on JACK's process thread: it allocates nothing, takes no lock and makes no system
// call; the counters are atomics for the program's own thread to report.
#pragma once

#include <jack/types.h>

#include <atomic>
#include <cstdint>

#include "jack/RouterPlugin.h"
#include "plugin/VSTPlugin.h"

class PeriodRouter {
 public:
  // The engine takes at most this many events a period; more are dropped, and counted.
  static constexpr int kCapacity = VSTPlugin::kBlockCapacity;

  // The plug-in must have been created.
  explicit PeriodRouter(RouterPlugin& plugin);

  // inBuffer and outBuffer are the period's MIDI port buffers.
  void Run(void* inBuffer, void* outBuffer, jack_nframes_t frames);

  // Since the start: input events the engine does not take (not one complete MIDI message,
  // or beyond the capacity), and output events the port refused (no room).
  std::uint64_t SkippedInput() const { return skippedInput_.load(std::memory_order_relaxed); }
  std::uint64_t RefusedOutput() const { return refusedOutput_.load(std::memory_order_relaxed); }

 private:
  VSTPlugin& engine_;  // looked up once: a period's first loads should be the events'

  std::atomic<std::uint64_t> skippedInput_{0};
  std::atomic<std::uint64_t> refusedOutput_{0};
};
