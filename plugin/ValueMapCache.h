// The values the audio thread has already worked out, by map and input value: maps repeat
// across routes and values repeat in a stream, so most mapped copies take a table look-up
// in place of the transfer function's arithmetic. Direct-mapped by the packed map; a map
// that takes another's slot starts it afresh. Keyed by the whole map word, so an edited map
// never meets the old one's values. Audio thread only; fixed size, no allocation.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/ValueMapTransfer.h"

class ValueMapCache {
 public:
  ValueMapCache() {
    std::memset(slots_, 0, sizeof slots_);
    for (Slot& slot : slots_) slot.word = 0;  // the identity map is never looked up
  }

  // The map's value for an input value 0 to 127 (ValueMap::kNoValue when it drops it).
  [[gnu::always_inline]] int Value(std::uint32_t word, int value) {
    Slot& slot = slots_[Index(word)];
    if (slot.word != word) {
      slot.word = word;
      std::memset(slot.values, kUnknown, sizeof slot.values);
    }
    const std::uint8_t known = slot.values[value];
    if (known != kUnknown) return known == kDropped ? ValueMap::kNoValue : known;
    const int computed = ApplyUnpackedValueMap(ValueMap::Unpack(word), value);
    slot.values[value] = computed == ValueMap::kNoValue ? kDropped : static_cast<std::uint8_t>(computed);
    return computed;
  }

 private:
  static constexpr int kSlots = 1024;
  static constexpr std::uint8_t kUnknown = 0xFF;
  static constexpr std::uint8_t kDropped = 0xFE;
  static unsigned Index(std::uint32_t word) { return (word * 0x9E3779B1u) >> 22; }

  struct Slot {
    std::uint32_t word;
    std::uint8_t values[128];
  };
  Slot slots_[kSlots];
};
