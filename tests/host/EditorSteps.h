// What the editor tests script through `velgate-host editor`: the panel's pixels (the
// editor sits at the host window's origin), the command line of a scripted run, and what
// its output and saved chunks say.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/EditorCells.h"

namespace velgate::testing {

inline std::string Cell(int x, int y) { return std::to_string(CellX(x)) + " " + std::to_string(CellY(y)); }
inline std::string Channel(int n) { return std::to_string(256 + 18 * (n - 1)) + " 592"; }
inline constexpr const char* kAsInput = "210 592";
inline constexpr const char* kThru = "415 25";
inline constexpr const char* kClear = "462 25";
inline constexpr const char* kReset = "509 25";
inline constexpr const char* kCopy = "356 57";
inline constexpr const char* kPresets = "415 57";
inline constexpr const char* kHigh = "462 57";
inline constexpr const char* kPaste = "378 57";

// `velgate-host editor PLUGIN --seconds 0 --events STYLE`, each action a step, then extra.
inline std::vector<std::string> EditorArgs(const std::string& plugin, const std::string& style,
                                           const std::vector<std::string>& actions,
                                           const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"editor", plugin, "--seconds", "0", "--events", style};
  for (const std::string& action : actions) {
    args.push_back("--action");
    args.push_back(action);
  }
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// "Pixel X Y: R G B" lines, in order.
inline std::vector<std::string> Pixels(const std::string& out) {
  std::vector<std::string> found;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Pixel ", 0) == 0) found.push_back(line.substr(line.find(':') + 2));
  }
  return found;
}

}  // namespace velgate::testing
