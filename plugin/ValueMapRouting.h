// The value maps on the real-time path: what value a routed copy carries. Called by the
// routing for each routed output of a row that has maps; a row without maps never gets here.
// Reads one atomic word per route, computes with integers, allocates nothing.
#pragma once

#include <cstdint>

#include "plugin/SwitchSides.h"
#include "plugin/ValueMap.h"
#include "plugin/ValueMapBank.h"
#include "plugin/vst/aeffect.h"

// What QueueRoutedCopies writes as the copies' value when there is no map: the event's own
// data byte, untouched.
inline constexpr int kKeepValue = -1;

// False when the route sends nothing for this event (a dropped value, or a switch whose side
// did not change); otherwise `value` is the copies' value, kKeepValue for a route without a map.
inline bool MapRoutedValue(const ValueMapBank& maps, SwitchSides& sides, int program, int input, int output,
                           const VstMidiEvent& event, int& value) {
  const std::uint32_t word = maps.Word(program, input, output);
  if (word == 0) return true;
  const int incoming = static_cast<unsigned char>(event.midiData[2]) & 0x7F;
  if (!ValueMap::Unpack(word).switchMode) {
    value = ApplyValueMap(word, incoming);
    return value != ValueMap::kNoValue;
  }
  const int side = SwitchSideOf(word, incoming);
  if (side < 0) return false;
  sides.Follow(program, maps.Edits());
  const int channel = static_cast<unsigned char>(event.midiData[0]) & 0x0F;
  if (!sides.Changed(input * kControllerCount + output, channel, side)) return false;
  value = ApplyValueMap(word, incoming);
  return true;
}
