#include "host/RouteEdits.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kChannels = 16;
constexpr const char* kForm = "expected IN:OUT or IN:OUT@CH[,CH...], e.g. 1:11 or 1:11@2,3";

bool parseNumber(const std::string& text, long& value) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  errno = 0;
  value = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0;
}

bool routed(const VSTPluginProgram& p, int input, int output) {
  return (p.routes[input][output / 32] >> (output % 32) & 1u) != 0;
}

void setRoute(VSTPluginProgram& p, int input, int output, bool on) {
  const std::uint32_t bit = 1u << (output % 32);
  if (on) {
    p.routes[input][output / 32] |= bit;
  } else {
    p.routes[input][output / 32] &= ~bit;
  }
}

void resetRouting(VSTPluginProgram& p, bool identity) {
  std::memset(p.routes, 0, sizeof p.routes);
  std::memset(p.channelMasks, 0, sizeof p.channelMasks);
  if (identity) {
    for (int r = 0; r < kControllerCount; ++r) setRoute(p, r, r, true);
  }
  p.selectedCell = kNoCell;
}

std::string channelText(std::uint16_t mask) {
  if (mask == 0) return "on the input's channel";
  std::string list;
  int count = 0;
  for (int k = 0; k < kChannels; ++k) {
    if ((mask >> k & 1u) == 0) continue;
    list += (count++ == 0 ? "" : ", ") + std::to_string(k + 1);
  }
  return (count == 1 ? "on channel " : "on channels ") + list;
}

std::string cc(int number) { return "CC " + std::to_string(number); }

}  // namespace

bool parseRouteArgument(const std::string& option, const std::string& text, bool allowChannels, RouteArgument& route,
                        std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = option + " " + text + ": " + why;
    return false;
  };
  const std::size_t at = text.find('@');
  const std::string pair = text.substr(0, at);
  const std::size_t colon = pair.find(':');
  if (colon == std::string::npos) return fail(kForm);
  long numbers[2] = {};
  const std::string parts[2] = {pair.substr(0, colon), pair.substr(colon + 1)};
  for (int i = 0; i < 2; ++i) {
    if (!parseNumber(parts[i], numbers[i])) return fail(kForm);
    if (numbers[i] >= kControllerCount) {
      return fail("controller " + parts[i] + " is outside 0 to " + std::to_string(kControllerCount - 1));
    }
  }
  route = RouteArgument{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), 0};
  if (at == std::string::npos) return true;
  if (!allowChannels) return fail("expected IN:OUT, without channels");
  const std::string list = text.substr(at + 1);
  std::size_t start = 0;
  do {
    const std::size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long channel = 0;
    if (!parseNumber(item, channel)) return fail(kForm);
    if (channel < 1 || channel > kChannels) return fail("channel " + item + " is outside 1 to 16");
    route.channels = static_cast<std::uint16_t>(route.channels | 1u << (channel - 1));
    start = comma == std::string::npos ? std::string::npos : comma + 1;
  } while (start != std::string::npos);
  return true;
}

bool checkProgramName(const std::string& name, std::string& error) {
  if (name.size() >= static_cast<std::size_t>(kProgramNameSize)) {
    error = "--name " + name + ": at most " + std::to_string(kProgramNameSize - 1) + " bytes, got " +
            std::to_string(name.size());
    return false;
  }
  if (name.find('\0') != std::string::npos) {
    error = "--name: the name contains a zero byte";
    return false;
  }
  return true;
}

void applyRouteEdits(const RouteEdits& edits, VSTPluginProgram& program) {
  if (edits.clear || edits.identity) resetRouting(program, edits.identity);
  for (const RouteArgument& r : edits.unroutes) {
    setRoute(program, r.input, r.output, false);
    program.channelMasks[r.input][r.output] = 0;
  }
  for (const RouteArgument& r : edits.routes) {
    setRoute(program, r.input, r.output, true);
    program.channelMasks[r.input][r.output] = r.channels;
  }
  if (edits.rename) {
    std::memset(program.name, 0, sizeof program.name);
    std::memcpy(program.name, edits.name.data(), edits.name.size());
  }
}

std::vector<std::string> describeRoutes(const VSTPluginProgram& program) {
  std::vector<std::string> lines;
  // Inputs that only lost their route to themselves are listed as ranges, so a cleared
  // program stays one line.
  int removedFrom = -1;
  const auto flushRemoved = [&](int upTo) {
    if (removedFrom < 0) return;
    if (upTo - removedFrom >= 2) {
      lines.push_back(cc(removedFrom) + " to " + cc(upTo - 1) + " -> themselves removed");
    } else {
      for (int r = removedFrom; r < upTo; ++r) lines.push_back(cc(r) + " -> " + cc(r) + " removed");
    }
    removedFrom = -1;
  };
  for (int r = 0; r < kControllerCount; ++r) {
    std::vector<std::string> own;
    for (int c = 0; c < kControllerCount; ++c) {
      const std::uint16_t mask = program.channelMasks[r][c];
      if (!routed(program, r, c) || (c == r && mask == 0)) continue;
      own.push_back(cc(r) + " -> " + cc(c) + " " + channelText(mask));
    }
    const bool lostSelf = !routed(program, r, r);
    if (own.empty() && lostSelf) {
      if (removedFrom < 0) removedFrom = r;
      continue;
    }
    flushRemoved(r);
    lines.insert(lines.end(), own.begin(), own.end());
    if (lostSelf) lines.push_back(cc(r) + " -> " + cc(r) + " removed");
  }
  flushRemoved(kControllerCount);
  return lines;
}
