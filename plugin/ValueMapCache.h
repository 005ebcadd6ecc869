// The values the audio thread has already worked out, by map and input value: maps repeat
// across routes and values repeat in a stream, so most mapped copies take a table look-up
// in place of the transfer function's arithmetic. Direct-mapped by the packed map; a map
// that takes another's slot starts it afresh. Keyed by the whole map word, so an edited map
// never meets the old one's values. The slots' words lie apart from their values, so a
// look-up reads one line of the dense words and one of the values. Audio thread only; fixed
// size, no allocation.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/ValueMapTransfer.h"

class ValueMapCache {
 public:
  ValueMapCache() {
    std::memset(words_, 0, sizeof words_);  // the identity map is never looked up
    std::memset(values_, kUnknown, sizeof values_);
  }

  // The map's value for an input value 0 to 127 (ValueMap::kNoValue when it drops it).
  [[gnu::always_inline]] int Value(std::uint32_t word, int value) {
    const unsigned index = Index(word);
    std::uint8_t* const values = values_[index];
    if (words_[index] != word) {
      words_[index] = word;
      std::memset(values, kUnknown, sizeof values_[index]);
    }
    const std::uint8_t known = values[value];
    if (known <= ValueMap::kMaxValue) return known;
    if (known == kDropped) return ValueMap::kNoValue;
    const int computed = ApplyUnpackedValueMap(ValueMap::Unpack(word), value);
    values[value] = computed == ValueMap::kNoValue ? kDropped : static_cast<std::uint8_t>(computed);
    return computed;
  }

 private:
  static constexpr int kSlots = 1024;
  static constexpr std::uint8_t kUnknown = 0xFF;
  static constexpr std::uint8_t kDropped = 0xFE;
  static unsigned Index(std::uint32_t word) { return (word * 0x9E3779B1u) >> 22; }

  std::uint32_t words_[kSlots];
  alignas(64) std::uint8_t values_[kSlots][128];
};
