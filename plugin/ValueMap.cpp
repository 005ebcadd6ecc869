#include "plugin/ValueMap.h"

#include <cstdio>

namespace {

// n / m to the nearest integer, halves up; n, m >= 0 and 2n + m below 2^32 (n is at most
// 127 * 3 * 127^2 * 127 and m at most 3 * 127^3 here).
std::uint32_t RoundedQuotient(std::uint32_t n, std::uint32_t m) { return (2 * n + m) / (2 * m); }

// Where p of s lies on the curve of amount c >= 0, scaled by |d|: the numerator of
// p * (3s^2 - c(s^2 - p^2)) * |d| / 3s^3, rounded.
std::uint32_t CurvePart(std::uint32_t p, std::uint32_t s, std::uint32_t c, std::uint32_t magnitude) {
  const std::uint32_t s2 = s * s;
  return RoundedQuotient(p * (3 * s2 - c * (s2 - p * p)) * magnitude, 3 * s2 * s);
}

}  // namespace

int ApplyValueMap(std::uint32_t packedMap, int value) {
  if (packedMap == 0) return value;
  const ValueMap map = ValueMap::Unpack(packedMap);
  const int low = map.inLow;
  const int high = map.inHigh;
  if (value < low || value > high) {
    if (map.drop) return ValueMap::kNoValue;
    return value < low ? map.outLow : map.outHigh;
  }
  const int s = high - low;
  if (map.switchMode) return value >= low + (s + 1) / 2 ? map.outHigh : map.outLow;
  if (s == 0) return map.outHigh;
  const int d = map.outHigh - map.outLow;
  const auto magnitude = static_cast<std::uint32_t>(d < 0 ? -d : d);
  const int sign = d < 0 ? -1 : 1;
  const int p = value - low;
  if (map.curve >= 0) {
    const auto part = CurvePart(static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(s),
                                static_cast<std::uint32_t>(map.curve), magnitude);
    return map.outLow + sign * static_cast<int>(part);
  }
  const auto part = CurvePart(static_cast<std::uint32_t>(s - p), static_cast<std::uint32_t>(s),
                              static_cast<std::uint32_t>(-map.curve), magnitude);
  return map.outHigh - sign * static_cast<int>(part);
}

int SwitchSideOf(std::uint32_t packedMap, int value) {
  const ValueMap map = ValueMap::Unpack(packedMap);
  if (value < map.inLow || value > map.inHigh) {
    if (map.drop) return -1;
    return value < map.inLow ? 0 : 1;
  }
  return value >= map.inLow + (map.inHigh - map.inLow + 1) / 2 ? 1 : 0;
}

int DescribeValueMap(const ValueMap& map, char* text, std::size_t size) {
  char curve[16] = "";
  if (map.curve != 0 && !map.switchMode) std::snprintf(curve, sizeof curve, ", curve %+d", map.curve);
  return std::snprintf(text, size, "%d-%d -> %d-%d%s%s%s", map.inLow, map.inHigh, map.outLow, map.outHigh, curve,
                       map.switchMode ? ", switch" : "", map.drop ? ", drop" : "");
}
