// Where the middle of a routing matrix cell of our editor lies, in the editor window's
// pixels, for the tests that click it in real hosts: the matrix starts at (25, 70) and its
// cells are 4 pixels wide.
#pragma once

namespace velgate::testing {

constexpr int CellX(int input) { return 25 + 4 * input + 2; }
constexpr int CellY(int output) { return 70 + 4 * output + 2; }

}  // namespace velgate::testing
