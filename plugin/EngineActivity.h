// What an open editor shows of the traffic: which input controllers arrived (and on which
// channel) and which output controllers the routing sent, since the editor last looked.
//
// The audio thread only stores into fixed slots, each one atomic word written whole: no
// allocation, lock, system call or wake-up. Relaxed order is enough, since a slot orders
// nothing else and the editor only asks whether something arrived. The editor's idle pass
// takes the slots; nothing is stored while no editor watches (the engine then routes
// without them, plugin/ActivityWatch.h).
#pragma once

#include <atomic>
#include <cstdint>

class EngineActivity {
 public:
  static constexpr int kControllers = 128;
  static constexpr int kNone = -1;

  // The input controller that arrived last, and a count that changes with every input
  // controller, so the editor sees a new one of the same number and channel too.
  struct Latest {
    int controller;
    int channel;  // 0 to 15
    std::uint32_t serial;
  };

  // The editor's side. Watch(true) forgets what an earlier watch left in the slots.
  void Watch(bool on) {
    if (on) {
      for (auto& slot : inputs_) slot.store(0, std::memory_order_relaxed);
      for (auto& slot : outputs_) slot.store(0, std::memory_order_relaxed);
    }
    watched_.store(on, std::memory_order_release);
  }
  bool Watched() const { return watched_.load(std::memory_order_relaxed); }
  // The channel (0 to 15) input controller c last arrived on since the last take, or kNone.
  int TakeInput(int c) { return Take(inputs_[c]) - 1; }
  // Whether output controller c was sent since the last take.
  bool TakeOutput(int c) { return Take(outputs_[c]) != 0; }
  Latest LatestInput() const {
    const std::uint32_t word = latest_.load(std::memory_order_relaxed);
    return Latest{static_cast<int>(word & 0x7F), static_cast<int>((word >> 7) & 0x0F), word >> kSerialShift};
  }

  // The audio thread's side: one store per input controller and one per routed output.
  void NoteInput(int controller, int channel) {
    inputs_[controller].store(static_cast<std::uint8_t>(channel + 1), std::memory_order_relaxed);
    serial_ += 1u << kSerialShift;
    latest_.store(serial_ | static_cast<std::uint32_t>(channel << 7 | controller), std::memory_order_relaxed);
  }
  void NoteOutput(int controller) { outputs_[controller].store(1, std::memory_order_relaxed); }

 private:
  static constexpr int kSerialShift = 11;
  // Read first, so a pass over empty slots writes nothing to the audio thread's lines.
  static int Take(std::atomic<std::uint8_t>& slot) {
    if (slot.load(std::memory_order_relaxed) == 0) return 0;
    return slot.exchange(0, std::memory_order_relaxed);
  }

  std::atomic<bool> watched_{false};
  std::uint32_t serial_ = 0;  // the audio thread's alone
  std::atomic<std::uint32_t> latest_{0};
  std::atomic<std::uint8_t> inputs_[kControllers] = {};  // channel + 1, 0 for nothing
  std::atomic<std::uint8_t> outputs_[kControllers] = {};
};
