// The last side each switch-mode route sent, on the audio thread only: a switch map sends
// its value only when the incoming value crosses to the other side of the input range's
// middle. The side is kept per route (input and output controller) and per channel the
// message came in on, so one knob on two channels switches twice, independently; a route
// with several output channels sends the same value on all of them and shares one side.
// Everything is forgotten (the next value of every route is sent) when the program is
// switched (or loaded) or any map is edited. Fixed size, no allocation.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/ValueMapBank.h"

class SwitchSides {
 public:
  SwitchSides() { Forget(); }

  // Called once per switch-mode copy: forgets every side first when the program or the
  // maps' edit count differ from the last call's.
  void Follow(int program, std::uint32_t mapEdits) {
    if (program == program_ && mapEdits == edits_) return;
    Forget();
    program_ = program;
    edits_ = mapEdits;
  }

  // Whether `side` (0 low, 1 high) differs from the last one of this route and channel, or
  // none is known; records it.
  bool Changed(int cell, int channel, int side) {
    std::uint32_t& sides = sides_[cell];
    const std::uint32_t known = 1u << (2 * channel);
    const std::uint32_t high = known << 1;
    const std::uint32_t now = known | (side != 0 ? high : 0u);
    if ((sides & (known | high)) == now) return false;
    sides = (sides & ~(known | high)) | now;
    return true;
  }

  void Forget() { std::memset(sides_, 0, sizeof sides_); }

 private:
  std::uint32_t sides_[ValueMapBank::kCells];  // two bits per input channel: known, high
  int program_ = -1;
  std::uint32_t edits_ = 0;
};
