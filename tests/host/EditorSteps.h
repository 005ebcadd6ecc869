// What the editor tests script through `velgate-host editor`: the panel's pixels (the
// editor sits at the host window's origin), the command line of a scripted run, and what
// its output and saved chunks say.
#pragma once

#include <map>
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

// What one notice of a changed routing is, as the host logs it.
inline const std::vector<std::string> kNotice = {
    "audioMasterBeginEdit index=4 opt=0 thread=host",
    "audioMasterAutomate index=4 opt=0 thread=host",
    "audioMasterEndEdit index=4 opt=0 thread=host",
    "audioMasterUpdateDisplay index=0 opt=0 thread=host",
};

// The callbacks --log-calls printed under each step ("Calls of STEP:" and indented lines).
// A step that comes twice gets the calls of both.
inline std::map<std::string, std::vector<std::string>> CallsBySteps(const std::string& out) {
  std::map<std::string, std::vector<std::string>> calls;
  std::istringstream in(out);
  std::string step;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Calls of ", 0) == 0) {
      step = line.substr(9, line.size() - 10);
      calls[step];
    } else if (line.rfind("  ", 0) == 0 && !step.empty()) {
      calls[step].push_back(line.substr(2));
    } else {
      step.clear();
    }
  }
  return calls;
}

}  // namespace velgate::testing
