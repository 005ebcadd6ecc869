// The current program's routes as the audio thread reads them: each input row's outputs and
// their channel masks in one word, for rows of at most two routes (nearly every row: the
// identity routing and most presets have one or two). A Control Change then reads one word of
// 1 KB instead of its row's bits and the masks' lines of 32 KB, with no loop over the bits;
// a row of more routes is marked to be walked in the program as before.
//
// The plan is the audio thread's own. Other threads change the program in place and count
// each change in RoutingEdits; a block that finds the count or the current program changed
// reads the plan again before it routes, so a change made between blocks is routed by the
// next block, as without the plan.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin/VSTPluginProgram.h"

// What other threads count their changes to programs' routes and channel masks in (the
// host's chunks and parameters, copy and paste, the editor). A change is made first and
// counted after, so that a block that reads the new count reads the change too.
class RoutingEdits {
 public:
  void Note() { count_.fetch_add(1, std::memory_order_release); }
  std::uint32_t Count() const { return count_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint32_t> count_{0};
};

class RoutePlan {
 public:
  // A row's word: bits 0 and 1 its number of routes (0 to 2), or kWalk; route k's output
  // at bit 2 + 24 k (7 bits) and its channel mask at bit 9 + 24 k (16 bits).
  static constexpr unsigned kWalk = 3;
  static constexpr int kMostRoutes = 2;

  static unsigned RoutesOf(std::uint64_t row) { return static_cast<unsigned>(row & 3); }
  static int OutputOf(std::uint64_t row, unsigned k) { return static_cast<int>(row >> RouteShift(k) & 0x7F); }
  static std::uint16_t MaskOf(std::uint64_t row, unsigned k) {
    return static_cast<std::uint16_t>(row >> (RouteShift(k) + 7));
  }
  // Route k of a row, as the row's word holds it.
  static std::uint64_t RouteBits(int output, std::uint16_t mask, unsigned k) {
    return (static_cast<std::uint64_t>(output) | std::uint64_t{mask} << 7) << RouteShift(k);
  }

  std::uint64_t Row(int input) const { return rows_[input]; }

  // Whether the plan was read from this program at this count of edits.
  bool Holds(int program, std::uint32_t edits) const { return program == program_ && edits == edits_; }

  // Reads the program's rows (`edits`: the count read before, so that an edit made while
  // this reads is read again by the next block).
  [[gnu::noinline]] void Read(const VSTPluginProgram& program, int programIndex, std::uint32_t edits);

 private:
  static constexpr unsigned RouteShift(unsigned k) { return 2 + 24 * k; }

  std::uint64_t rows_[kControllerCount] = {};
  int program_ = -1;  // none read yet
  std::uint32_t edits_ = 0;
};
