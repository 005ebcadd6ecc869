/*
 * Parses route and value map arguments, applies the resulting edits to a plug-in program and
 * describes its routing as text. What belongs to one cell, an input and output pair, is spread
 * over a route bit and a channel mask in the program and an optional entry in the maps, and the
 * edits keep the three in step. The parsers check each number's range, and the editing code
 * indexes its arrays on the strength of that, without checks of its own. Parse first, then apply
 * all edits in one call.
 */
#include "host/RouteEdits.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kChannels = 16;
constexpr const char* kForm = "expected IN:OUT or IN:OUT@CH[,CH...], e.g. 1:11 or 1:11@2,3";

// Accepts plain digits only, so signs, spaces and empty text are refused, while "007" is 7. At
// most 9 digits means at most 999999999, which fits even a 32-bit long.
bool parseNumber(const std::string& text, long& value) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  errno = 0;
  value = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0;
}

// Each input has one bit per output, packed 32 to a word: output 70 is bit 6 of word 2.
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

// Clears routes and channel masks together, so no mask stays behind for a later route to pick up.
// The value maps live outside the program, and the caller has to clear them.
void resetRouting(VSTPluginProgram& p, bool identity) {
  std::memset(p.routes, 0, sizeof p.routes);
  std::memset(p.channelMasks, 0, sizeof p.channelMasks);
  if (identity) {
    for (int r = 0; r < kControllerCount; ++r) setRoute(p, r, r, true);
  }
  p.selectedCell = kNoCell;
}

// Bit 0 stands for channel 1, so mask 6 gives "on channels 2, 3". An empty mask does not mean
// silence but the channel the input arrived on.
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

constexpr const char* kMapForm = "expected IN:OUT=IL-IH:OL-OH[,curve=C][,drop][,switch], e.g. 7:7=0-127:127-0";

// "LOW-HIGH", each 0 to 127.
bool parseRange(const std::string& text, std::uint8_t& low, std::uint8_t& high, std::string& why) {
  const std::size_t dash = text.find('-');
  long values[2] = {};
  // Without a dash the second part is empty, which parseNumber refuses. A range that runs
  // backwards, such as 127-0, passes here because it is how an output range inverts;
  // parseMapArgument checks the input range itself.
  const std::string parts[2] = {text.substr(0, dash), dash == std::string::npos ? "" : text.substr(dash + 1)};
  for (int i = 0; i < 2; ++i) {
    if (!parseNumber(parts[i], values[i])) {
      why = kMapForm;
      return false;
    }
    if (values[i] > ValueMap::kMaxValue) {
      why = "value " + parts[i] + " is outside 0 to 127";
      return false;
    }
  }
  low = static_cast<std::uint8_t>(values[0]);
  high = static_cast<std::uint8_t>(values[1]);
  return true;
}

std::string mapText(const ValueMap& map) {
  char text[64];
  DescribeValueMap(map, text, sizeof text);
  return text;
}

}  // namespace

// Reads "1:11@2,3" as input 1, output 11 and channel mask 6. The route is already filled in when
// the channels are checked, so the caller may use it only if the result is true.
bool parseRouteArgument(const std::string& option, const std::string& text, bool allowChannels, RouteArgument& route,
                        std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = option + " " + text + ": " + why;
    return false;
  };
  const std::size_t at = text.find('@');
  // Without an @ the position is npos, and the pair is then the whole text.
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
  // Channel mask 0 stands for the input's own channel and remains if no list follows.
  route = RouteArgument{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), 0};
  if (at == std::string::npos) return true;
  if (!allowChannels) return fail("expected IN:OUT, without channels");
  const std::string list = text.substr(at + 1);
  std::size_t start = 0;
  // The body runs at least once, so "1:11@" yields an empty item and is refused, as is a comma at
  // the end. A channel given twice merely sets the same bit again.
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
  // One byte is left for the closing zero. The limit counts bytes, so a letter that takes two in
  // UTF-8 counts twice.
  if (name.size() >= static_cast<std::size_t>(kProgramNameSize)) {
    error = "--name " + name + ": at most " + std::to_string(kProgramNameSize - 1) + " bytes, got " +
            std::to_string(name.size());
    return false;
  }
  // A zero byte would end the name early wherever it is read as a C string.
  if (name.find('\0') != std::string::npos) {
    error = "--name: the name contains a zero byte";
    return false;
  }
  return true;
}

// Takes "7:7=0-127:127-0,drop" apart into the cell before the equals sign, the two ranges in the
// first item and the options in the others. The argument is assigned only at the very end, so a
// refused text leaves it unchanged.
bool parseMapArgument(const std::string& text, MapArgument& argument, std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = "--map " + text + ": " + why;
    return false;
  };
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return fail(kMapForm);
  RouteArgument route;
  std::string routeError;
  if (!parseRouteArgument("--map", text.substr(0, equals), false, route, routeError)) {
    // The nested message already starts with the option and its text, as in "--map 7: expected
    // ...", so that part is cut off before this function adds its own.
    return fail(routeError.substr(routeError.find(": ") + 2));
  }
  std::vector<std::string> items;
  // The list gets at least one item even if nothing follows the equals sign, so items[0] exists
  // below.
  for (std::size_t start = equals + 1;;) {
    const std::size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  ValueMap map;
  const std::size_t colon = items[0].find(':');
  if (colon == std::string::npos) return fail(kMapForm);
  std::string why;
  if (!parseRange(items[0].substr(0, colon), map.inLow, map.inHigh, why) ||
      !parseRange(items[0].substr(colon + 1), map.outLow, map.outHigh, why)) {
    return fail(why);
  }
  // Equal ends are allowed: 64-64 is a range of one value.
  if (map.inLow > map.inHigh) {
    return fail("the input range " + std::to_string(map.inLow) + "-" + std::to_string(map.inHigh) +
                " runs backwards (to invert, turn the output range round)");
  }
  bool curveGiven = false;
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::string& item = items[i];
    if (item == "drop") {
      map.drop = true;
    } else if (item == "switch") {
      map.switchMode = true;
    } else if (item.rfind("curve=", 0) == 0) {
      std::string amount = item.substr(6);
      // parseNumber knows no signs, so the sign is noted and removed first: "-3" is read as 3 and
      // negated when stored.
      const bool negative = !amount.empty() && amount[0] == '-';
      if (!amount.empty() && (amount[0] == '-' || amount[0] == '+')) amount.erase(0, 1);
      long value = 0;
      if (!parseNumber(amount, value) || value > ValueMap::kMaxCurve) {
        return fail("curve " + item.substr(6) + " is not a whole number from -3 to 3");
      }
      map.curve = static_cast<std::int8_t>(negative ? -value : value);
      curveGiven = true;
    } else {
      return fail("unknown \"" + item + "\" (expected curve=C, drop or switch)");
    }
  }
  // Checked after the loop so that the order of the options does not matter; "curve=0" is accepted
  // beside a switch.
  if (map.switchMode && curveGiven && map.curve != 0) return fail("a switch has no curve");
  argument = MapArgument{route.input, route.output, map};
  return true;
}

// Applies the edits in a fixed order, whatever their order on the command line: reset, routes
// removed, routes added, maps removed, maps set, name. All of it happens on copies, so on false
// the caller's program and maps are as they were.
bool applyRouteEdits(const RouteEdits& edits, VSTPluginProgram& program, ProgramMaps& maps, std::string& error) {
  VSTPluginProgram changed = program;
  ProgramMaps changedMaps = maps;
  // If both are set, identity wins, because only its flag reaches resetRouting.
  if (edits.clear || edits.identity) {
    resetRouting(changed, edits.identity);
    changedMaps.clear();
  }
  // The map goes with its route, so no map is left for an unrouted cell. A cell that is both
  // unrouted and routed in one call ends up routed, without its old map.
  for (const RouteArgument& r : edits.unroutes) {
    setRoute(changed, r.input, r.output, false);
    changed.channelMasks[r.input][r.output] = 0;
    changedMaps.erase(r.input * kControllerCount + r.output);
  }
  for (const RouteArgument& r : edits.routes) {
    setRoute(changed, r.input, r.output, true);
    // The new mask replaces the old one instead of adding to it, so routing a cell again without
    // channels returns it to the input's channel. An existing map is kept.
    changed.channelMasks[r.input][r.output] = r.channels;
  }
  for (const RouteArgument& r : edits.unmaps) changedMaps.erase(r.input * kControllerCount + r.output);
  for (const MapArgument& m : edits.maps) {
    // Tested after the route edits, so a map may name a route that is added in the same call.
    if (!routed(changed, m.input, m.output)) {
      error = "--map " + std::to_string(m.input) + ":" + std::to_string(m.output) + ": the program has no route from " +
              cc(m.input) + " to " + cc(m.output) + " (add it with --route " + std::to_string(m.input) + ":" +
              std::to_string(m.output) + ")";
      return false;
    }
    const int cell = m.input * kControllerCount + m.output;
    // A map that changes nothing is stored as no map at all.
    if (m.map.IsIdentity()) {
      changedMaps.erase(cell);
    } else {
      changedMaps[cell] = m.map;
    }
  }
  if (edits.rename) {
    std::memset(changed.name, 0, sizeof changed.name);
    // The copy has no bound of its own and relies on a name that has passed checkProgramName; the
    // cleared field supplies the closing zero.
    std::memcpy(changed.name, edits.name.data(), edits.name.size());
  }
  program = changed;
  maps = std::move(changedMaps);
  return true;
}

// Lists only what differs from the identity routing, so that routing gives an empty list. An input
// routed to 11 instead of itself gives two lines, one for the new route and one for the lost one.
std::vector<std::string> describeRoutes(const VSTPluginProgram& program, const ProgramMaps& maps) {
  std::vector<std::string> lines;
  // Inputs that only lost their route to themselves are listed as ranges, so a cleared
  // program stays one line.
  int removedFrom = -1;
  // Writes out the pending run, which ends just before upTo: inputs 3, 4 and 5 flushed at 6 become
  // "CC 3 to CC 5 -> themselves removed". A run of one gets the ordinary line.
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
      const auto map = maps.find(r * kControllerCount + c);
      const bool mapped = map != maps.end();
      // A route to itself is left out only if it has neither a channel mask nor a map.
      if (!routed(program, r, c) || (c == r && mask == 0 && !mapped)) continue;
      own.push_back(cc(r) + " -> " + cc(c) + " " + channelText(mask) + (mapped ? ", map " + mapText(map->second) : ""));
    }
    const bool lostSelf = !routed(program, r, r);
    if (own.empty() && lostSelf) {
      if (removedFrom < 0) removedFrom = r;
      continue;
    }
    // The pending run comes before this input's own lines, which keeps the list in controller
    // order.
    flushRemoved(r);
    lines.insert(lines.end(), own.begin(), own.end());
    if (lostSelf) lines.push_back(cc(r) + " -> " + cc(r) + " removed");
  }
  // A run that reaches the last controller has no later input to end it, so it is written here.
  flushRemoved(kControllerCount);
  return lines;
}
