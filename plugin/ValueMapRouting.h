// The value maps on the real-time path: what value a routed copy carries. Called by the
// routing for each routed output of a row that has maps; a row without maps never gets here.
// Reads one atomic word per route, computes with integers, allocates nothing.
#pragma once

#include <cstdint>

#include "plugin/SwitchSides.h"
#include "plugin/ValueMapCache.h"
#include "plugin/ValueMap.h"
#include "plugin/ValueMapBank.h"
#include "plugin/ValueMapTransfer.h"
#include "plugin/MidiInput.h"
#include "plugin/vst/aeffect.h"

// What QueueRoutedCopies writes as the copies' value when there is no map: the event's own
// data byte, untouched.
inline constexpr int kKeepValue = -1;

// False when the route sends nothing for this event (a dropped value, or a switch whose side
// did not change); otherwise `value` is the copies' value, kKeepValue for a route without a map.
// The event is a VST 2 record or a format's message (plugin/MidiInput.h): MidiByte reads both.
template <class Event>
[[gnu::always_inline]] inline bool MapRoutedValue(const ValueMapBank& maps, ValueMapCache& cache, SwitchSides& sides,
                                                  int program, int input, int output, const Event& event,
                                                  int& value) {
  const std::uint32_t word = maps.Word(program, input, output);
  if (word == 0) return true;
  const int incoming = MidiByte(event, 2) & 0x7F;
  value = cache.Value(word, incoming);
  if (value == ValueMap::kNoValue) return false;
  if (!ValueMap::IsSwitchWord(word)) return true;
  sides.Follow(program, maps.Edits());
  const int channel = MidiByte(event, 0) & 0x0F;
  return sides.Changed(input * kControllerCount + output, channel, SwitchSideOfUnpacked(ValueMap::Unpack(word), incoming));
}
