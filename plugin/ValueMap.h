// A route's value map: how the value of a routed controller copy follows the incoming
// value. An input range [inLow, inHigh], an output range [outLow, outHigh] (outLow above
// outHigh inverts), a curve, and what happens outside the input range.
//
// The transfer function is integer arithmetic with one rounding, so every build and
// architecture gives the same bytes. For a value x, with s = inHigh - inLow, the position
// p = clamp(x, inLow, inHigh) - inLow and d = outHigh - outLow:
//   curve c >= 0:  out = outLow  + sign(d) * R(p * (3s^2 - c(s^2 - p^2)) * |d|,       3s^3)
//   curve c <  0:  out = outHigh - sign(d) * R((s-p) * (3s^2 + c(s^2 - (s-p)^2)) * |d|, 3s^3)
// where R(n, m) is n / m rounded to the nearest integer, halves up (n, m >= 0). The curve
// is a blend of the straight line and t^3 (t = p / s) with weight |c| / 3: positive curves
// rise slowly first (more resolution low), negative ones are their exact point mirror,
// map(-c)(inLow + inHigh - x) == outLow + outHigh - map(c)(x) for c != 0; swapping outLow
// and outHigh mirrors the output the same way, for every map. So inLow maps to outLow, inHigh to outHigh, and
// the identity map (0-127 to 0-127, straight) gives every value back. For s = 0 a value at
// or above inLow gives outHigh.
//
// Outside the input range a value is clamped to the nearest end (the default) or, with
// `drop`, no copy is sent. In switch mode the curve is not used: a value at or above the
// middle of the input range, inLow + ceil(s / 2), gives outHigh, one below it outLow, and
// the route sends only when that side changes (VSTPlugin keeps the last side).
#pragma once

#include <cstddef>
#include <cstdint>

struct ValueMap {
  static constexpr int kMaxValue = 127;
  static constexpr int kMaxCurve = 3;  // curves are -3 to 3
  static constexpr int kNoValue = -1;  // what Apply gives for a dropped value

  std::uint8_t inLow = 0;
  std::uint8_t inHigh = kMaxValue;
  std::uint8_t outLow = 0;
  std::uint8_t outHigh = kMaxValue;
  std::int8_t curve = 0;
  bool drop = false;        // outside the input range: no copy (else clamped)
  bool switchMode = false;  // outHigh at or above the middle of the input range, outLow below

  static constexpr ValueMap Identity() { return {}; }

  // Every value within 0 to 127, inLow <= inHigh and the curve within -3 to 3.
  constexpr bool IsValid() const {
    return inLow <= kMaxValue && inHigh <= kMaxValue && outLow <= kMaxValue && outHigh <= kMaxValue &&
           inLow <= inHigh && curve >= -kMaxCurve && curve <= kMaxCurve;
  }
  // Behaves as no map at all: the value passes unchanged. Identity maps are not stored.
  constexpr bool IsIdentity() const { return Pack() == 0; }

  // The editor's one-click edits: the same ranges on a straight line (no curve, no switch);
  // the output range turned round; and no map.
  constexpr ValueMap Straightened() const {
    ValueMap map = *this;
    map.curve = 0;
    map.switchMode = false;
    return map;
  }
  constexpr ValueMap Inverted() const {
    ValueMap map = *this;
    map.outLow = outHigh;
    map.outHigh = outLow;
    return map;
  }

  // The map as one 32-bit word, which is how the engine stores it (one atomic word per
  // route, so a reader never sees half a map). 0 is the identity map, and so "no map":
  //   bits 0-6 inLow, 7-13 inHigh ^ 127, 14-20 outLow, 21-27 outHigh ^ 127,
  //   28-30 the curve as a 3-bit two's complement (-4 = switch mode), 31 drop.
  // A switch map keeps no curve. Pack is only meaningful for a valid map.
  constexpr std::uint32_t Pack() const {
    const std::uint32_t shape = switchMode ? 4u : static_cast<std::uint32_t>(curve) & 7u;
    return static_cast<std::uint32_t>(inLow) | static_cast<std::uint32_t>(inHigh ^ kMaxValue) << 7 |
           static_cast<std::uint32_t>(outLow) << 14 | static_cast<std::uint32_t>(outHigh ^ kMaxValue) << 21 |
           shape << 28 | static_cast<std::uint32_t>(drop) << 31;
  }
  // Whether a packed map is in switch mode, without unpacking it.
  static constexpr bool IsSwitchWord(std::uint32_t word) { return (word >> 28 & 7u) == 4; }
  static constexpr ValueMap Unpack(std::uint32_t word) {
    ValueMap map;
    map.inLow = static_cast<std::uint8_t>(word & 0x7F);
    map.inHigh = static_cast<std::uint8_t>((word >> 7 & 0x7F) ^ kMaxValue);
    map.outLow = static_cast<std::uint8_t>(word >> 14 & 0x7F);
    map.outHigh = static_cast<std::uint8_t>((word >> 21 & 0x7F) ^ kMaxValue);
    const unsigned shape = word >> 28 & 7u;
    map.switchMode = shape == 4;
    map.curve = map.switchMode ? std::int8_t{0} : static_cast<std::int8_t>(shape >= 4 ? static_cast<int>(shape) - 8 : static_cast<int>(shape));
    map.drop = (word >> 31) != 0;
    return map;
  }

  friend constexpr bool operator==(const ValueMap& a, const ValueMap& b) {
    return a.inLow == b.inLow && a.inHigh == b.inHigh && a.outLow == b.outLow && a.outHigh == b.outHigh &&
           a.curve == b.curve && a.drop == b.drop && a.switchMode == b.switchMode;
  }
};

// The transfer function of a packed map for an input value 0 to 127: the output value, or
// ValueMap::kNoValue when the map drops it. In switch mode the side's value (outLow or
// outHigh); whether it is sent is the caller's (see SwitchSideOf).
int ApplyValueMap(std::uint32_t packedMap, int value);
inline int ApplyValueMap(const ValueMap& map, int value) { return ApplyValueMap(map.Pack(), value); }

// For a switch map: 1 when the value lies at or above the middle of the input range, 0 below,
// -1 when the map drops it.
int SwitchSideOf(std::uint32_t packedMap, int value);

// The map in words, as the host's --show-routes and the editor's tooltip name it, e.g.
// "0-127 -> 127-0", "0-63 -> 0-127, curve +2, drop", "0-127 -> 0-127, switch". Writes at most
// size bytes with the terminating zero; returns the length of the whole text.
int DescribeValueMap(const ValueMap& map, char* text, std::size_t size);
