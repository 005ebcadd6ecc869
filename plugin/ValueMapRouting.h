// The value maps on the real-time path: what value a routed copy carries. Called by the
// routing for each routed output of a program that has maps; a program without maps never
// gets here. A route's table byte and then the table's value: two loads for all but switch maps (and
// maps set while the bank's pool of tables was full), which take their packed word and the
// cache. Allocates nothing.
#pragma once

#include <cstddef>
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
// What MapRoutedValue answers when the route sends nothing for this event.
inline constexpr int kSendNothing = -2;

// A route whose table is its packed word (a switch map, or one set while the pool was
// full): the cache's value, and for a switch kSendNothing unless its side changed. `route`
// is ValueMapBank::RouteOf's. The engine calls it out of line (VSTPlugin::MapRoutedValueByWord),
// so the routing's loop stays small and keeps its values in registers.
[[gnu::always_inline]] inline int RoutedValueByWord(const ValueMapBank& maps, ValueMapCache& cache, SwitchSides& sides,
                                                  std::size_t route, int incoming, int channel) {
  const std::uint32_t word = maps.WordOf(route);
  if (word == 0) return kKeepValue;
  const int value = cache.Value(word, incoming);
  if (value == ValueMap::kNoValue) return kSendNothing;
  if (!ValueMap::IsSwitchWord(word)) return value;
  sides.Follow(static_cast<int>(route / ValueMapBank::kCells), maps.Edits());
  const bool changed = sides.Changed(static_cast<int>(route % ValueMapBank::kCells), channel,
                                     SwitchSideOfUnpacked(ValueMap::Unpack(word), incoming));
  return changed ? value : kSendNothing;
}

// What the routing reads once per event of a row that has maps.
struct RowMaps {
  const std::uint8_t* tables = nullptr;  // the row's routes' tables
  const std::uint8_t* column = nullptr;  // every table's value for the event's value
};

template <class Event>
[[gnu::always_inline]] inline RowMaps RowMapsOf(const ValueMapBank& bank, const ValueMapBank::ProgramMaps& maps,
                                                int input, const Event& event) {
  return {ValueMapBank::RowTables(maps, input), bank.ValueColumn(MidiByte(event, 2))};
}

// The value a route's copies carry for this event: the mapped value, the event's own data
// byte for a route without a map, or kSendNothing when it sends none (a dropped value, or a
// switch whose side did not change). `byWord(route, incoming, channel)` gives it for a
// kWordTable route (RoutedValueByWord). The event is a VST 2 record or a format's message
// (plugin/MidiInput.h): MidiByte reads both.
template <class Event, class ByWord>
[[gnu::always_inline]] inline int MapRoutedValue(const ValueMapBank& maps, const RowMaps& row, int output,
                                                 const Event& event, ByWord&& byWord) {
  const unsigned table = ValueMapBank::LoadTable(row.tables, output);
  const unsigned mapped = ValueMapBank::LoadValue(row.column, table);
  if (mapped != ValueMapBank::kDroppedValue) [[likely]] return static_cast<int>(mapped);
  if (table == ValueMapBank::kNoTable) return static_cast<int>(mapped);  // the byte 0xFF, unmapped
  if (table != ValueMapBank::kWordTable) return kSendNothing;
  const int value = byWord(maps.RouteOf(row.tables, output), MidiByte(event, 2) & 0x7F, MidiByte(event, 0) & 0x0F);
  return value == kKeepValue ? MidiByte(event, 2) : value;
}
