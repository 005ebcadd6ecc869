// The cells of our editor's routing matrix: where the middle of each lies in the editor
// window's pixels (the matrix starts at (25, 70) and its cells are 4 pixels wide), for the
// tests that click them, and which of them a saved program connects, for the tests that
// read back what the clicks did.
#pragma once

#include <vector>

#include "plugin/VSTPluginProgram.h"

namespace velgate::testing {

constexpr int CellX(int input) { return 25 + 4 * input + 2; }
constexpr int CellY(int output) { return 70 + 4 * output + 2; }

inline bool Routed(const VSTPluginProgram& program, int in, int out) {
  return ((program.routes[in][out / 32] >> (out % 32)) & 1u) != 0;
}

// The connected cells of a program, as cell numbers (input * 128 + output) in increasing order.
inline std::vector<int> RoutedCells(const VSTPluginProgram& program) {
  std::vector<int> cells;
  for (int in = 0; in < kControllerCount; ++in) {
    for (int out = 0; out < kControllerCount; ++out) {
      if (Routed(program, in, out)) cells.push_back(in * kControllerCount + out);
    }
  }
  return cells;
}

}  // namespace velgate::testing
