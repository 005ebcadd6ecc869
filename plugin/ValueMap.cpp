#include "plugin/ValueMap.h"

#include <cstdio>

#include "plugin/ValueMapTransfer.h"

int ApplyValueMap(std::uint32_t packedMap, int value) {
  if (packedMap == 0) return value;
  return ApplyUnpackedValueMap(ValueMap::Unpack(packedMap), value);
}

int SwitchSideOf(std::uint32_t packedMap, int value) { return SwitchSideOfUnpacked(ValueMap::Unpack(packedMap), value); }

int DescribeValueMap(const ValueMap& map, char* text, std::size_t size) {
  char curve[16] = "";
  if (map.curve != 0 && !map.switchMode) std::snprintf(curve, sizeof curve, ", curve %+d", map.curve);
  return std::snprintf(text, size, "%d-%d -> %d-%d%s%s%s", map.inLow, map.inHigh, map.outLow, map.outHigh, curve,
                       map.switchMode ? ", switch" : "", map.drop ? ", drop" : "");
}
