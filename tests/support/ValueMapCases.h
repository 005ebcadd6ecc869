// The table of value maps that every build is checked against: each case is a program made
// with velgate-host's route and map options, a stream of controller values, and the messages
// it must give. The expected values come from an exact rational reference written here, apart
// from the plug-in's, so the VST 2 build on both architectures, the LV2 build and the JACK
// router are all held to the same bytes.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/MidiFile.h"
#include "plugin/ValueMap.h"

namespace velgate::testing {

using MapMessage = std::vector<int>;  // status, controller, value

struct MappedRoute {
  int output;
  ValueMap map;  // the identity map: a plain route
};

struct MapCase {
  const char* name;
  int input;                   // the controller the stream plays, on the channels below
  std::vector<MappedRoute> routes;  // every route of the input, ascending by output
  std::vector<int> values;     // the stream's values, in order
  std::vector<int> channels = {0};  // the stream is played on each, value by value
};

// Test names print the case's name, not its bytes.
inline void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<int> EveryValue() {
  std::vector<int> values;
  for (int v = 0; v < 128; ++v) values.push_back(v);
  return values;
}

// The value of a map for x as a real number p / q from outLow, rounded to the nearest integer
// with halves away from the end the curve is measured from; -1 when dropped.
inline int ReferenceValue(const ValueMap& m, int x) {
  if (x < m.inLow || x > m.inHigh) {
    if (m.drop) return -1;
    return x < m.inLow ? m.outLow : m.outHigh;
  }
  const long long s = m.inHigh - m.inLow;
  if (m.switchMode) return 2 * (x - m.inLow) >= s ? m.outHigh : m.outLow;
  if (s == 0) return m.outHigh;
  const long long d = m.outHigh - m.outLow;
  const long long c = m.curve < 0 ? -m.curve : m.curve;
  // The distance from the end the curve starts at: the low end for c >= 0, the high end for c < 0.
  const long long t = m.curve >= 0 ? x - m.inLow : m.inHigh - x;
  // f(t) = (1 - c/3) t/s + (c/3) (t/s)^3 = ((3 - c) t s^2 + c t^3) / (3 s^3)
  const long long numerator = ((3 - c) * t * s * s + c * t * t * t) * (d < 0 ? -d : d);
  const long long denominator = 3 * s * s * s;
  const long long part = (2 * numerator + denominator) / (2 * denominator);
  const long long sign = d < 0 ? -1 : 1;
  return static_cast<int>(m.curve >= 0 ? m.outLow + sign * part : m.outHigh - sign * part);
}

// What the case's stream must give: for each value, on each channel, each route in output order;
// a switch route only when its side changed on that channel.
inline std::vector<MapMessage> ExpectedMessages(const MapCase& c) {
  std::vector<MapMessage> out;
  std::map<std::pair<int, int>, bool> sides;  // (output, channel) -> high
  for (const int v : c.values) {
    for (const int channel : c.channels) {
      for (const MappedRoute& r : c.routes) {
        const int value = ReferenceValue(r.map, v);
        if (value < 0) continue;
        if (r.map.switchMode) {
          const bool high = v > r.map.inHigh || (v >= r.map.inLow && 2 * (v - r.map.inLow) >= r.map.inHigh - r.map.inLow);
          const auto key = std::make_pair(r.output, channel);
          const auto last = sides.find(key);
          if (last != sides.end() && last->second == high) continue;
          sides[key] = high;
        }
        out.push_back({0xB0 | channel, r.output, value});
      }
    }
  }
  return out;
}

// velgate-host's text of a map, as --map takes it.
inline std::string MapOption(int input, int output, const ValueMap& m) {
  std::string text = std::to_string(input) + ":" + std::to_string(output) + "=" + std::to_string(m.inLow) + "-" +
                     std::to_string(m.inHigh) + ":" + std::to_string(m.outLow) + "-" + std::to_string(m.outHigh);
  if (m.curve != 0) text += ",curve=" + std::to_string(m.curve);
  if (m.drop) text += ",drop";
  if (m.switchMode) text += ",switch";
  return text;
}

// The velgate-host options that make the case's program from the default one.
inline std::vector<std::string> CaseOptions(const MapCase& c) {
  std::vector<std::string> options;
  bool routesItself = false;
  for (const MappedRoute& r : c.routes) {
    routesItself = routesItself || r.output == c.input;
    if (r.output != c.input) options.insert(options.end(), {"--route", std::to_string(c.input) + ":" + std::to_string(r.output)});
    if (!r.map.IsIdentity()) options.insert(options.end(), {"--map", MapOption(c.input, r.output, r.map)});
  }
  if (!routesItself) options.insert(options.end(), {"--unroute", std::to_string(c.input) + ":" + std::to_string(c.input)});
  return options;
}

inline ValueMap Map(int inLow, int inHigh, int outLow, int outHigh, int curve = 0, bool drop = false,
                    bool switchMode = false) {
  ValueMap m;
  m.inLow = static_cast<std::uint8_t>(inLow);
  m.inHigh = static_cast<std::uint8_t>(inHigh);
  m.outLow = static_cast<std::uint8_t>(outLow);
  m.outHigh = static_cast<std::uint8_t>(outHigh);
  m.curve = static_cast<std::int8_t>(curve);
  m.drop = drop;
  m.switchMode = switchMode;
  return m;
}

// Straight, inverted, partial ranges, each curve sign, clamp and drop outside the input range,
// a split over two controllers, switches with and without a change of side, the identity.
inline std::vector<MapCase> MapCases() {
  const std::vector<int> all = EveryValue();
  return {
      {"identity", 7, {{7, Map(0, 127, 0, 127)}}, all},
      {"inverted", 7, {{7, Map(0, 127, 127, 0)}}, all},
      {"output_range", 7, {{7, Map(0, 127, 26, 102)}}, all},
      {"input_range_clamped", 7, {{7, Map(32, 95, 0, 127)}}, all},
      {"input_range_dropped", 7, {{7, Map(32, 95, 0, 127, 0, true)}}, all},
      {"inverted_part", 7, {{9, Map(10, 100, 90, 20)}}, all},
      {"curve_plus_1", 11, {{11, Map(0, 127, 0, 127, 1)}}, all},
      {"curve_plus_3", 11, {{11, Map(0, 127, 0, 127, 3)}}, all},
      {"curve_minus_2", 11, {{11, Map(0, 127, 0, 127, -2)}}, all},
      {"curve_minus_3_inverted_part", 11, {{12, Map(20, 110, 100, 5, -3)}}, all},
      {"split", 1, {{20, Map(0, 63, 0, 127, 0, true)}, {21, Map(64, 127, 0, 127, 0, true)}}, all},
      {"single_value_range", 7, {{7, Map(64, 64, 0, 127)}}, all},
      {"switch_sweep", 64, {{64, Map(0, 127, 0, 127, 0, false, true)}}, all},
      {"switch_sides", 64,
       {{64, Map(0, 127, 10, 120, 0, false, true)}},
       {0, 5, 63, 64, 64, 100, 63, 0, 127, 127, 64, 63},
       {0, 3}},
      {"switch_drop_outside", 64,
       {{64, Map(20, 100, 0, 127, 0, true, true)}, {65, Map(0, 127, 127, 0)}},
       {0, 30, 59, 60, 110, 100, 10, 59, 20, 127}},
  };
}

// The case's stream as a format 0 Standard MIDI File, one message a tick.
inline bool WriteCaseStream(const std::string& path, const MapCase& c, std::string& error) {
  MidiFile file;
  file.format = 0;
  MidiTrack track;
  std::uint32_t tick = 0;
  for (const int v : c.values) {
    for (const int channel : c.channels) {
      MidiEvent event;
      event.tick = tick++;
      event.status = static_cast<std::uint8_t>(0xB0 | channel);
      event.data = {static_cast<std::uint8_t>(c.input), static_cast<std::uint8_t>(v)};
      track.events.push_back(event);
    }
  }
  track.endTick = tick + 10;
  file.tracks.push_back(track);
  return file.write(path, error);
}

// The channel messages of a MIDI file, in order.
inline std::vector<MapMessage> ReadChannelMessages(const std::string& path, std::string& error) {
  const MidiReadResult read = MidiFile::read(path);
  std::vector<MapMessage> out;
  if (!read.ok) {
    error = read.error;
    return out;
  }
  for (const MidiTrack& track : read.file.tracks) {
    for (const MidiEvent& e : track.events) {
      if (!e.isChannel()) continue;
      MapMessage m = {e.status};
      m.insert(m.end(), e.data.begin(), e.data.end());
      out.push_back(m);
    }
  }
  return out;
}

}  // namespace velgate::testing
