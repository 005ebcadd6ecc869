// The transfer function of ValueMap.h, inline for the real-time path. The one division of
// the rounding, by 6s^3 (s the input range's span), is a multiplication by a reciprocal from
// a table of the 127 spans: exact for every dividend below 2^31, which covers every map
// (the dividend is at most 2 * 127 * 3 * 127^2 * 127 + 3 * 127^3 < 1.6e9).
#pragma once

#include <array>
#include <cstdint>

#include "plugin/ValueMap.h"

namespace value_map_detail {

// floor(n / d) == (n * magic) >> shift for 0 <= n < 2^31: magic = floor(2^(31+l) / d) + 1
// with 2^l >= d, so magic * d lies in (2^(31+l), 2^(31+l) + 2^l] and magic < 2^33.
struct Reciprocal {
  std::uint64_t magic;
  unsigned shift;
};

constexpr Reciprocal ReciprocalOf(std::uint64_t d) {
  unsigned l = 0;
  while ((std::uint64_t{1} << l) < d) ++l;
  return {(std::uint64_t{1} << (31 + l)) / d + 1, 31 + l};
}

constexpr std::array<Reciprocal, ValueMap::kMaxValue + 1> MakeReciprocals() {
  std::array<Reciprocal, ValueMap::kMaxValue + 1> table{};
  for (std::uint64_t s = 1; s <= ValueMap::kMaxValue; ++s) table[s] = ReciprocalOf(6 * s * s * s);
  return table;
}

inline constexpr std::array<Reciprocal, ValueMap::kMaxValue + 1> kReciprocals = MakeReciprocals();

// p * (3s^2 - c(s^2 - p^2)) * magnitude / 3s^3, rounded to the nearest, halves up: the
// quotient of 2n + 3s^3 by 6s^3.
[[gnu::always_inline]] inline int CurvePart(std::uint32_t p, std::uint32_t s, std::uint32_t c, std::uint32_t magnitude) {
  const std::uint32_t s2 = s * s;
  const std::uint32_t n = p * (3 * s2 - c * (s2 - p * p)) * magnitude;
  const Reciprocal& r = kReciprocals[s];
  return static_cast<int>((static_cast<std::uint64_t>(2 * n + 3 * s2 * s) * r.magic) >> r.shift);
}

}  // namespace value_map_detail

// SwitchSideOf for a map already unpacked; a value outside the input range is on the side
// of its nearest end.
[[gnu::always_inline]] inline int SwitchSideOfUnpacked(const ValueMap& map, int value) {
  if (map.drop && (value < map.inLow || value > map.inHigh)) return -1;
  return value >= map.inLow + (map.inHigh - map.inLow + 1) / 2 ? 1 : 0;
}

// ApplyValueMap for a map already unpacked. Written to run with few branches, since the
// maps of one block's routes differ: the value is clamped first (the ends of the input range
// give the ends of the output range exactly), and a negative curve is the positive one
// measured from the other end. A single-value range gives outHigh from its value up.
[[gnu::always_inline]] inline int ApplyUnpackedValueMap(const ValueMap& map, int value) {
  const int low = map.inLow;
  const int high = map.inHigh;
  if (map.drop && (value < low || value > high)) return ValueMap::kNoValue;
  const int x = value < low ? low : (value > high ? high : value);
  const int s = high - low;
  if (map.switchMode) return SwitchSideOfUnpacked(map, value) != 0 ? map.outHigh : map.outLow;
  const int d = map.outHigh - map.outLow;
  const bool fromHigh = s == 0 ? value >= low : map.curve < 0;
  const int c = map.curve < 0 ? -map.curve : map.curve;
  const int t = fromHigh ? high - x : x - low;
  const int part = value_map_detail::CurvePart(static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(s),
                                               static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(d < 0 ? -d : d));
  // From outLow towards outHigh, or from outHigh back towards outLow.
  const bool down = (d < 0) != fromHigh;
  return (fromHigh ? map.outHigh : map.outLow) + (down ? -part : part);
}
