// The engine's one routing path, for every build: each event of a block handled by its kind,
// through the current program, into a sink. The VST 2 class routes its inQueue into its
// outQueue through it; the LV2 layer and the JACK program call RouteBlock with their own
// events and a sink that writes straight into their output buffer.
//
// A source has `Event* Next()`: the block's next event, null after the last. Its events are
// VstMidiEvent records (the VST 2 queues) or MidiInput messages (everything else).
// A sink has:
//   static constexpr bool kInTimeOrder  whether it takes events in time order (a port, an
//                                       LV2 sequence) or is put in order afterwards
//   bool full() const                   no room for another 3-byte message
//   bool Put(const E& origin, int status, int data1, int data2)
//                                       a 3-byte message at the origin's frame (and, in a VST
//                                       2 record, with every other byte of the origin)
//   bool PutOnOwnChannel(const E& origin, int data1, int data2)
//                                       the same with the origin's status byte
//   bool Pass(const E& origin)          the origin's message unchanged
// and may have, where it writes one route's copies faster than one Put each:
//   unsigned PutControllers(const E& origin, unsigned channels, int data1, int data2)
//                                       a Control Change data1, data2 on each of `channels`
//                                       (bit k: channel k + 1), ascending; answers the
//                                       channels that got theirs, those below the first that
//                                       found no room
// Put and Pass answer false when the message found no room; it is dropped.
//
// Real-time rules: nothing here allocates, locks or calls the system; program data is read
// through SharedLoad, since other threads change it while a block runs.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "plugin/ActivityWatch.h"
#include "plugin/SharedAccess.h"
#include "plugin/VSTPlugin.h"
#include "plugin/ValueMapRouting.h"

namespace routing {

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControlChange = 0xB0;
constexpr int kProgramChange = 0xC0;

template <class Event>
int KindOf(const Event& event) {
  return MidiByte(event, 0) & 0xF0;
}
template <class Event>
int ChannelOf(const Event& event) {
  return MidiByte(event, 0) & 0x0F;
}
// Data bytes are read without their top bit.
template <class Event>
int DataOf(const Event& event, int index) {
  return MidiByte(event, index) & 0x7F;
}

// A source or sink the entry may copy and assign: the walk an open editor watches, which is
// kept out of line, takes copies of it and hands them back afterwards. A call that sees the
// block's own source and sink would keep their fields in memory for the whole walk, each
// written again and read back around every write to the format's buffer. Others (a queue
// appender, an object with const members) go to that walk as they are.
template <class T>
concept HandedOver = std::is_trivially_copyable_v<T> && std::is_copy_assignable_v<T>;

// A switch counts as on when getParameter would answer 1 for it: any non-zero byte.
inline bool IsOn(const std::uint8_t& flag) { return SharedLoad(flag) != 0; }

// The formats' events as the entry takes them: complete messages only, at most a block's
// capacity, each at a frame no earlier than the one before (a source out of time order, as
// no LV2 host or JACK port should give, has its late events moved up to the last frame). A
// source that has `static constexpr bool kInTimeOrder = true` orders its frames itself.
// A source that can be handed over is read from a copy of its own, so that this one can be
// handed over too.
template <class Source>
class CheckedInput {
 public:
  explicit CheckedInput(Source& in) : in_(in) {}

  MidiInput* Next() {
    while (MidiInput* const event = in_.Next()) {
      if (!IsCompleteMessage(*event) || taken_ == VSTPlugin::kBlockCapacity) {
        ++dropped;
        continue;
      }
      ++taken_;
      if constexpr (!kOrdered) {
        if (event->frame < previous_) event->frame = previous_;
        previous_ = event->frame;
      }
      return event;
    }
    return nullptr;
  }

  int dropped = 0;

 private:
  static constexpr bool kOrdered = [] {
    if constexpr (requires { Source::kInTimeOrder; }) return Source::kInTimeOrder;
    return false;
  }();

  std::conditional_t<HandedOver<Source>, Source, Source&> in_;
  int taken_ = 0;
  VstInt32 previous_ = 0;
};

}  // namespace routing

template <class Source, class Sink>
int VSTPlugin::RouteBlock(Source& in, Sink& out) {
  if (suspended.load(std::memory_order_acquire)) return 0;
  routing::CheckedInput<Source> checked(in);
  RouteEvents(checked, out);
  AdvanceReleaseHandshake();
  return checked.dropped;
}

template <class Source, class Sink>
bool VSTPlugin::RouteEvents(Source& in, Sink& out) {
  using namespace routing;
  // A block that starts while an editor watches takes the watched copy of this walk.
  if constexpr (!kWatchedSink<Sink>) {
    if (activity.Watched()) {
      if constexpr (HandedOver<Source> && HandedOver<Sink>) {
        Source watchedIn = in;
        Sink watchedOut = out;
        const bool moved = RouteWatched(watchedIn, watchedOut);
        in = watchedIn;
        out = watchedOut;
        return moved;
      } else {
        return RouteWatched(in, out);
      }
    }
  }
  // The note-offs of a release that found no room last block lead this one.
  bool releaseMoved = releaseOwed;
  if (releaseOwed) MoveReleasedNotes(out);
  // Those queued at the end of the last block are at frame 0: a sink in time order gets
  // them after this block's results of frame 0, the others after all results.
  bool releaseWaits = Sink::kInTimeOrder && !releaseQueue.empty();
  // A release asked for before this block lets up the pedals down now, not those this block
  // presses after the request.
  NotePedalsAtRequest();
  // Routed in time order, so that notes are held and released, and programs change, in the
  // order the host meant; events of the same frame keep the order they came in.
  // The program is read at the block's start and again after each Program Change, so the
  // rest of the block uses the new program; one another thread chooses during a block
  // (the host, the editor) takes over from the next block. Whether it has value maps at all
  // is read with it: a program without maps never looks at a row's maps.
  int programIndex = CurrentProgramIndex();
  const VSTPluginProgram* program = &programs[programIndex];
  const ValueMapBank::ProgramMaps* maps = valueMaps.MapsOf(programIndex);
  if (maps == nullptr) RefreshRoutePlan(programIndex);
  while (const auto* const event = in.Next()) {
    if constexpr (Sink::kInTimeOrder) {
      if (releaseWaits && FrameOf(*event) > 0) {
        releaseMoved = true;
        MoveReleasedNotes(out);
        releaseWaits = false;
      }
    }
    switch (KindOf(*event)) {
      case kNoteOn:
      case kNoteOff:
        RouteNote(out, *event, *program);
        break;
      case kControlChange:
        RouteController(out, *event, *program, maps);
        break;
      case kProgramChange:
        RouteProgramChange(out, *event, *program);
        programIndex = CurrentProgramIndex();
        program = &programs[programIndex];
        maps = valueMaps.MapsOf(programIndex);
        if (maps == nullptr) RefreshRoutePlan(programIndex);
        break;
      default:
        if (IsOn(program->thru)) out.Pass(*event);
        break;
    }
  }
  releaseMoved = releaseMoved || !releaseQueue.empty();
  MoveReleasedNotes(out);
  // A block that ends with value maps says it is done with the tables it read. Any block may
  // say so (what it reads later sees the tables as they are then); a block without maps need
  // not, so programs without maps do nothing more than before maps.
  if (maps != nullptr) valueMaps.NoteBlockEnd();
  return releaseMoved;
}

template <class Event, class Sink>
void VSTPlugin::RouteNote(Sink& out, const Event& event, const VSTPluginProgram& program) {
  using namespace routing;
  if (releaseRequested.load(std::memory_order_acquire)) return;
  if (!IsOn(program.thru)) return;
  const int channel = ChannelOf(event);
  const int note = DataOf(event, 1);
  if (KindOf(event) == kNoteOn && DataOf(event, 2) != 0) {
    // A note-on that cannot be delivered is not held either: a held note the host never
    // saw would block the next note-on of it as a repeat.
    if (out.full() || !HoldNote(channel, note)) return;
    // A sink may still refuse it (a port out of room): then it is not held after all.
    if (!out.Pass(event)) FreeHeldEntry(heldEntryOf[channel][note] - 1);
    return;
  }
  // A note-off passes only for a note that was passed on, always as 0x80 + channel, note, 0.
  // HoldNote never holds a note twice, so at most one entry matches.
  const int entryOf = heldEntryOf[channel][note];
  if (entryOf == 0) return;
  // A note-off that finds no room stays owed: the entry keeps it for the next release.
  if (!out.Put(event, kNoteOff | channel, note, 0)) return;
  FreeHeldEntry(entryOf - 1);
}

// A program without value maps takes the walk without them: the unmapped path stays what it
// was before maps. In a program with maps every route reads its table, a route without a
// map the table that gives the byte back: one walk for every row, which costs less than
// telling rows with maps from those without. `maps`: the program's, null where it has none.
template <class Event, class Sink>
void VSTPlugin::RouteController(Sink& out, const Event& event, const VSTPluginProgram& program,
                                const ValueMapBank::ProgramMaps* maps) {
  const int input = routing::DataOf(event, 1);
  if (maps != nullptr) [[unlikely]] {
    RouteRow<true>(out, event, program, input, RowMapsOf(valueMaps, *maps, input, event));
  } else {
    RouteRow<false>(out, event, program, input, RowMaps{});
  }
}

template <bool kMapped, class Event, class Sink>
void VSTPlugin::RouteRow(Sink& out, const Event& event, const VSTPluginProgram& program, int input,
                         const RowMaps& rowMaps) {
  // Without maps, a row of one or two routes is read from the plan; each route's copies
  // track the pedals when its output is one (the walk below tells pedal words apart).
  if constexpr (!kMapped) {
    const std::uint64_t planned = routePlan.Row(input);
    const unsigned routes = RoutePlan::RoutesOf(planned);
    if (routes != RoutePlan::kWalk) [[likely]] {
      for (unsigned k = 0; k < routes; ++k) {
        if (!QueueRoutedCopies<true>(out, event, RoutePlan::OutputOf(planned, k), RoutePlan::MaskOf(planned, k),
                                     kKeepValue)) {
          return;
        }
      }
      return;
    }
  }
  // The row's four words are walked as two halves of 64 bits: fewer branches per event.
  const std::uint32_t* const row = program.routes[input];
  const std::uint16_t* const masks = program.channelMasks[input];
  // Each row's masks lie on lines of their own: the line of the row's own output (the
  // identity routing's route, every program's default) is asked for while the row is read,
  // rather than after it.
  __builtin_prefetch(&masks[input]);
  const std::uint64_t low = SharedLoad(row[0]) | std::uint64_t{SharedLoad(row[1])} << 32;
  if (!QueueRoutes<false, kMapped>(out, event, masks, low, 0, rowMaps)) return;
  // The pedals (64 to 69) are the second half's lowest bits: only their copies are tracked.
  constexpr std::uint64_t kPedalBits = (std::uint64_t{1} << kPedalCount) - 1;
  const std::uint64_t high = SharedLoad(row[2]) | std::uint64_t{SharedLoad(row[3])} << 32;
  if (!QueueRoutes<true, kMapped>(out, event, masks, high & kPedalBits, 64, rowMaps)) return;
  QueueRoutes<false, kMapped>(out, event, masks, high & ~kPedalBits, 64, rowMaps);
}

// The routes of one half row, `bits` holding outputs `first` to `first` + 63; false once
// the sink is full. With kMapped, each route's value map gives its copies' value, or sends
// none.
template <bool kPedals, bool kMapped, class Event, class Sink>
bool VSTPlugin::QueueRoutes(Sink& out, const Event& event, const std::uint16_t* masks,
                            std::uint64_t bits, int first, const RowMaps& rowMaps) {
  for (; bits != 0; bits &= bits - 1) {
    const int output = first + std::countr_zero(bits);
    int value = kKeepValue;
    if constexpr (kMapped) {
      value = MapRoutedValue(valueMaps, rowMaps, output, event, [this](std::size_t route, int incoming, int channel) {
        return MapRoutedValueByWord(route, incoming, channel);
      });
      if (value == kSendNothing) continue;
      if (value == kKeepValue) __builtin_unreachable();  // a mapped route's value is its own
    } else {
      (void)rowMaps;
    }
    if (!QueueRoutedCopies<kPedals>(out, event, output, SharedLoad(masks[output]), value)) return false;
  }
  return true;
}

int VSTPlugin::MapRoutedValueByWord(std::size_t route, int incoming, int channel) {
  return RoutedValueByWord(valueMaps, mapCache, switchSides, route, incoming, channel);
}

// The copies of one route, ascending by channel; false once the sink is full, when every
// further copy would be dropped too. The one place where a copy's value is chosen: the
// route's map's (`value`), or the incoming one byte for byte (kKeepValue). With kPedals the
// copies are outputs 64 to 69, whose presses are tracked.
template <bool kPedals, class Event, class Sink>
bool VSTPlugin::QueueRoutedCopies(Sink& out, const Event& event, int output, std::uint16_t mask, int value) {
  using namespace routing;
  if (value == kKeepValue) value = MidiByte(event, 2);
  if (mask == 0) {
    // On its own channel the copy keeps the event's status byte, which is 0xB0 + channel.
    if (!out.PutOnOwnChannel(event, output, value)) return false;
    if constexpr (kPedals) TrackPedal(output, value, 1u << ChannelOf(event));
    return true;
  }
  if constexpr (requires { out.PutControllers(event, mask, output, value); }) {
    const unsigned sent = out.PutControllers(event, mask, output, value);
    if constexpr (kPedals) TrackPedal(output, value, sent);
    return sent == mask;
  } else {
    for (unsigned bits = mask; bits != 0; bits &= bits - 1) {
      if (!out.Put(event, kControlChange | std::countr_zero(bits), output, value)) {
        // The channels before this one.
        if constexpr (kPedals) TrackPedal(output, value, mask & ((bits & (0u - bits)) - 1u));
        return false;
      }
    }
    if constexpr (kPedals) TrackPedal(output, value, mask);
    return true;
  }
}

// Notes which pedals went out pressed or let up: `channels` got a copy of output controller
// `output` with this value.
void VSTPlugin::TrackPedal(int output, int value, unsigned channels) {
  const unsigned pedal = static_cast<unsigned>(output - kFirstPedal);
  if (pedal >= kPedalCount) return;
  std::uint16_t& down = pedalsDown[pedal];
  down = static_cast<std::uint16_t>((value & 0x7F) >= 64 ? down | channels : down & ~channels);
}

template <class Event, class Sink>
void VSTPlugin::RouteProgramChange(Sink& out, const Event& event, const VSTPluginProgram& program) {
  using namespace routing;
  if (!IsOn(program.presetChange)) {
    if (IsOn(program.thru)) out.Pass(event);
    return;
  }
  // Consumed whether or not it names one of our programs.
  const int target = DataOf(event, 1);
  if (target < kBankProgramCount) {
    setProgram(target);
    NotePedalsAtRequest();
  }
}

// The pedals down when a release was asked for, once per release: the release lets up only
// those (a pedal pressed after the Program Change, through the new program, is a press of
// its own). A release asked for by another thread during a block has none noted, and lets up
// every pedal down.
void VSTPlugin::NotePedalsAtRequest() {
  if (pedalsNoted || !releaseRequested.load(std::memory_order_acquire) ||
      releaseIssued.load(std::memory_order_acquire)) {
    return;
  }
  for (int pedal = 0; pedal < kPedalCount; ++pedal) pedalsAtRequest[pedal] = pedalsDown[pedal];
  pedalsNoted = true;
}

// What does not fit is owed: it leads the next block, where nothing can crowd it out (the
// sink starts empty and a release holds at most 256 note-offs and 96 pedals).
template <class Sink>
void VSTPlugin::MoveReleasedNotes(Sink& out) {
  while (!releaseQueue.empty() && !out.full()) {
    const VstMidiEvent& off = *releaseQueue.begin();
    if (!out.Put(off, MidiByte(off, 0), MidiByte(off, 1), MidiByte(off, 2))) break;
    releaseQueue.pop();
  }
  releaseOwed = !releaseQueue.empty();
}

// Holding and freeing a note are on every note's path, inline: a call there would make the
// walk keep its source and sink in memory around it.
//
// HoldNote takes the first free entry (the lowest index); false for a note already held or a
// full table.
inline bool VSTPlugin::HoldNote(int channel, int note) {
  if (heldNoteCount >= kHeldNoteCapacity) return false;
  std::uint16_t& entryOf = heldEntryOf[channel][note];
  if (entryOf != 0) return false;
  int word = 0;
  while (freeHeldEntries[word] == 0) ++word;  // heldNoteCount < capacity: one is free
  const int entry = word * 64 + std::countr_zero(freeHeldEntries[word]);
  freeHeldEntries[word] &= freeHeldEntries[word] - 1;
  heldNotes[entry] = {channel, note};
  entryOf = static_cast<std::uint16_t>(entry + 1);
  ++heldNoteCount;
  return true;
}

inline void VSTPlugin::FreeHeldEntry(int entry) {
  HeldNote& held = heldNotes[entry];
  heldEntryOf[held.channel][held.note] = 0;
  held = {-1, -1};
  freeHeldEntries[entry / 64] |= std::uint64_t{1} << (entry % 64);
  --heldNoteCount;
}
