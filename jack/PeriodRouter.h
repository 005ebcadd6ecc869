// One JACK period through the engine: the input port's MIDI becomes the engine's event list
// with each event's frame offset, the engine runs, and what it hands back is written to the
// output port in the same period.
//
// Runs on JACK's process thread: it allocates nothing, takes no lock and makes no system
// call; the event records live in this object, and the counters are atomics for the
// program's own thread to report.
#pragma once

#include <jack/types.h>

#include <atomic>
#include <cstdint>

#include "jack/RouterPlugin.h"
#include "plugin/MidiEventQueue.h"

class PeriodRouter final : public EventSink {
 public:
  // The engine takes at most this many events a period; more are dropped, and counted.
  static constexpr int kCapacity = MidiEventQueue::kCapacity;

  explicit PeriodRouter(RouterPlugin& plugin);

  // inBuffer and outBuffer are the period's MIDI port buffers.
  void Run(void* inBuffer, void* outBuffer, jack_nframes_t frames);

  void Receive(const VstEvents& events) override;

  // Since the start: input events the engine does not take (system exclusive and other
  // messages longer than three bytes, beyond the capacity), and output events the port
  // refused (out of order or no room).
  std::uint64_t SkippedInput() const { return skippedInput_.load(std::memory_order_relaxed); }
  std::uint64_t RefusedOutput() const { return refusedOutput_.load(std::memory_order_relaxed); }

 private:
  RouterPlugin& plugin_;
  void* outBuffer_ = nullptr;
  jack_nframes_t frames_ = 0;
  std::atomic<std::uint64_t> skippedInput_{0};
  std::atomic<std::uint64_t> refusedOutput_{0};
  VstEventList<kCapacity> list_{};
  VstMidiEvent events_[kCapacity]{};
};
