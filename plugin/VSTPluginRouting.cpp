// The real-time path: the host's events are queued before the block, routed through the
// current program in the block, and handed back to the host at its end.
//
// Everything here runs on the host's audio thread. It allocates nothing, makes no system
// call and takes one lock:
// - Events move as 32-byte copies between the fixed rings of this object, and are put in
//   time order with hostEventStore as the scratch room; the host is handed pointers to
//   wherever the ordered events lie, through event lists filled once.
// - `releaseLock` is taken by edit() alone, and edit() runs only on this thread, so the
//   lock is always free when asked for: SMutexID then succeeds on its first atomic
//   increment and never reaches its sleep between tries.
// - A Program Change calls setProgram(), which stores the program index, raises the
//   release flag and posts to the editor only after the lock-free IsEditorClosed() read;
//   the editor's post sets atomic flags for its idle pass.
// - Program data that other threads change is read through SharedLoad.
// - sendVstEventsToHost() is the host's call; what it does is the host's business.
// - Messages to the user (SInfo) come only from chunk loading on the host's user-interface
//   thread, never from here.
#include <bit>
#include <cstdint>
#include <cstring>

#include "plugin/SharedAccess.h"
#include "plugin/VSTPlugin.h"
#include "plugin/ValueMapRouting.h"

namespace {

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControlChange = 0xB0;
constexpr int kProgramChange = 0xC0;

int StatusOf(const VstMidiEvent& event) { return static_cast<unsigned char>(event.midiData[0]); }
int KindOf(const VstMidiEvent& event) { return StatusOf(event) & 0xF0; }
int ChannelOf(const VstMidiEvent& event) { return StatusOf(event) & 0x0F; }
int DataOf(const VstMidiEvent& event, int index) { return static_cast<unsigned char>(event.midiData[index]) & 0x7F; }

// Queues a copy of the event with a new status and first data byte; every other byte
// stays. The bytes are rewritten in the queue's slot, which is returned: null when it was full.
VstMidiEvent* PushRewritten(MidiEventQueue::Appender& out, const VstMidiEvent& event, int status, int data1) {
  VstMidiEvent* const copy = out.append(&event);
  if (copy == nullptr) return nullptr;
  copy->midiData[0] = static_cast<char>(status);
  copy->midiData[1] = static_cast<char>(data1);
  return copy;
}

bool PushNoteOff(MidiEventQueue::Appender& out, const VstMidiEvent& event, int channel, int note) {
  VstMidiEvent* const off = out.append(&event);
  if (off == nullptr) return false;
  off->midiData[0] = static_cast<char>(kNoteOff | channel);
  off->midiData[1] = static_cast<char>(note);
  off->midiData[2] = 0;
  return true;
}

// Queues the copies of one route, ascending by channel, with the value of the route's map
// (kKeepValue: the event's own); false once the queue is full, when every further copy would
// be dropped too.
[[gnu::always_inline]] inline bool QueueRoutedCopies(MidiEventQueue::Appender& out, const VstMidiEvent& event,
                                                    int output, std::uint16_t mask, int value) {
  // On its own channel the copy keeps the event's status byte, which is 0xB0 + channel.
  if (mask == 0) {
    VstMidiEvent* const copy = out.append(&event);
    if (copy == nullptr) return false;
    copy->midiData[1] = static_cast<char>(output);
    if (value != kKeepValue) copy->midiData[2] = static_cast<char>(value);
    return true;
  }
  for (unsigned bits = mask; bits != 0; bits &= bits - 1) {
    VstMidiEvent* const copy = PushRewritten(out, event, kControlChange | std::countr_zero(bits), output);
    if (copy == nullptr) return false;
    if (value != kKeepValue) copy->midiData[2] = static_cast<char>(value);
  }
  return true;
}

// Queues the copies of every route of row `input`, ascending by output. With kMapped, each
// route's value map gives its copies' value, or sends none.
template <bool kMapped>
[[gnu::always_inline]] inline void QueueRow(MidiEventQueue::Appender& out, const VstMidiEvent& event,
                                            const VSTPluginProgram& program, int input, const ValueMapBank& maps,
                                            ValueMapCache& cache, SwitchSides& sides, int programIndex) {
  // The row's four words are walked as two halves of 64 bits: fewer branches per event.
  const std::uint32_t* const row = program.routes[input];
  for (int half = 0; half < 2; ++half) {
    const std::uint64_t low = SharedLoad(row[2 * half]);
    const std::uint64_t high = SharedLoad(row[2 * half + 1]);
    for (std::uint64_t bits = low | high << 32; bits != 0; bits &= bits - 1) {
      const int output = half * 64 + std::countr_zero(bits);
      const std::uint16_t mask = SharedLoad(program.channelMasks[input][output]);
      int value = kKeepValue;
      if constexpr (kMapped) {
        if (!MapRoutedValue(maps, cache, sides, programIndex, input, output, event, value)) continue;
      }
      if (!QueueRoutedCopies(out, event, output, mask, value)) return;
    }
  }
}

// A switch counts as on when getParameter would answer 1 for it: any non-zero byte.
bool IsOn(const std::uint8_t& flag) { return SharedLoad(flag) != 0; }

}  // namespace

VstInt32 VSTPlugin::processEvents(VstEvents* events) {
  if (events == nullptr) return 0;
  const VstInt32 count = events->numEvents;
  if (count < 0 || count > kMaxListedEvents) return 0;
  // The list is as long as numEvents says; index through the decayed array.
  VstEvent* const* const list = events->events;
  bool inOrder = inQueueInOrder;
  VstInt32 previous = inQueue.empty() ? INT32_MIN : (inQueue.end() - 1)->deltaFrames;
  MidiEventQueue::Appender in(inQueue);
  // Once the queue is full every further event would be dropped: stop reading the list.
  for (VstInt32 i = 0; i < count && !in.full(); ++i) {
    const VstEvent* const event = list[i];
    if (event == nullptr || event->type != kVstMidiType) continue;
    in.append(event);  // a host's MIDI event: its first 32 bytes are the MIDI record
    const VstInt32 frame = event->deltaFrames;
    inOrder &= frame >= previous;
    previous = frame;
  }
  inQueueInOrder = inOrder;
  return 0;
}

namespace {

// Calls apply(in, out, n) for each of the two channels that has both buffers.
template <typename Apply>
void ForEachChannel(float** inputs, float** outputs, VstInt32 sampleFrames, Apply apply) {
  if (inputs == nullptr || outputs == nullptr || sampleFrames <= 0) return;
  for (int channel = 0; channel < 2; ++channel) {
    const float* const in = inputs[channel];
    float* const out = outputs[channel];
    if (in != nullptr && out != nullptr) apply(in, out, sampleFrames);
  }
}

}  // namespace

void VSTPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
  if (suspended.load(std::memory_order_acquire)) return;
  midiInProcess();
  ForEachChannel(inputs, outputs, sampleFrames, [](const float* in, float* out, VstInt32 n) {
    std::memmove(out, in, static_cast<std::size_t>(n) * sizeof(float));  // hosts may process in place
  });
  midiPostProcess();
}

void VSTPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
  if (suspended.load(std::memory_order_acquire)) return;
  midiInProcess();
  ForEachChannel(inputs, outputs, sampleFrames, [](const float* in, float* out, VstInt32 n) {
    for (VstInt32 i = 0; i < n; ++i) out[i] += in[i];
  });
  midiPostProcess();
}

void VSTPlugin::RouteNote(MidiEventQueue::Appender& out, const VstMidiEvent& event, const VSTPluginProgram& program) {
  if (releaseRequested.load(std::memory_order_acquire)) return;
  if (!IsOn(program.thru)) return;
  const int channel = ChannelOf(event);
  const int note = DataOf(event, 1);
  if (KindOf(event) == kNoteOn && DataOf(event, 2) != 0) {
    // A note-on that cannot be delivered is not held either: a held note the host never
    // saw would block the next note-on of it as a repeat.
    if (out.full()) return;
    if (HoldNote(channel, note)) out.append(&event);
    return;
  }
  ReleaseNote(out, event, channel, note);
}

// Takes the first free entry (the lowest index); false for a note already held or a full
// table.
bool VSTPlugin::HoldNote(int channel, int note) {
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

void VSTPlugin::FreeHeldEntry(int entry) {
  HeldNote& held = heldNotes[entry];
  heldEntryOf[held.channel][held.note] = 0;
  held = {-1, -1};
  freeHeldEntries[entry / 64] |= std::uint64_t{1} << (entry % 64);
  --heldNoteCount;
}

// A note-off passes only for a note that was passed on, always as 0x80 + channel, note, 0.
// HoldNote never holds a note twice, so at most one entry matches.
void VSTPlugin::ReleaseNote(MidiEventQueue::Appender& out, const VstMidiEvent& event, int channel, int note) {
  const int entryOf = heldEntryOf[channel][note];
  if (entryOf == 0) return;
  // A note-off that finds no room stays owed: the entry keeps it for the next release.
  if (!PushNoteOff(out, event, channel, note)) return;
  FreeHeldEntry(entryOf - 1);
}

// A row whose routes have no value maps takes the loop without them: the unmapped path
// stays what it was before maps.
void VSTPlugin::RouteController(MidiEventQueue::Appender& out, const VstMidiEvent& event,
                                const VSTPluginProgram& program) {
  const int input = DataOf(event, 1);
  const int programIndex = static_cast<int>(&program - programs.data());
  if (valueMaps.RowHasMaps(programIndex, input)) {
    QueueRow<true>(out, event, program, input, valueMaps, mapCache, switchSides, programIndex);
  } else {
    QueueRow<false>(out, event, program, input, valueMaps, mapCache, switchSides, programIndex);
  }
}

void VSTPlugin::RouteProgramChange(MidiEventQueue::Appender& out, const VstMidiEvent& event,
                                   const VSTPluginProgram& program) {
  if (!IsOn(program.presetChange)) {
    PassIfThru(out, event, program);
    return;
  }
  // Consumed whether or not it names one of our programs.
  const int target = DataOf(event, 1);
  if (target < kBankProgramCount) setProgram(target);
}

void VSTPlugin::PassIfThru(MidiEventQueue::Appender& out, const VstMidiEvent& event, const VSTPluginProgram& program) {
  if (IsOn(program.thru)) out.append(&event);
}

// The note-offs of last block's release (all at frame 0) follow this block's own results;
// midiPostProcess then puts them after the results of frame 0 and before later ones. What
// does not fit is owed to the host: it leads the next block, where nothing can crowd it out
// (outQueue starts empty and a release holds at most 256 note-offs).
void VSTPlugin::MoveReleasedNotes(MidiEventQueue::Appender& out) {
  while (!releaseQueue.empty() && !out.full()) {
    const VstMidiEvent off = releaseQueue.pop();
    out.append(&off);
  }
  releaseOwed = !releaseQueue.empty();
}

void VSTPlugin::midiInProcess() {
  MidiEventQueue::Appender out(outQueue);
  // Routed in time order, every copy keeping its input's frame, the results are in time
  // order themselves; only the note-offs of a release (at frame 0) before or after them
  // can break it, and then midiPostProcess orders the block.
  bool releaseMoved = releaseOwed;
  if (releaseOwed) MoveReleasedNotes(out);
  // Routed in time order, so that notes are held and released, and programs change, in the
  // order the host meant; events of the same frame keep the order they came in.
  const VstMidiEvent* const first = inQueueInOrder ? inQueue.begin() : inQueue.OrderByTime(hostEventStore);
  // Read where they lie, oldest first: nothing below pushes to inQueue. The whole queue is
  // handled, so it is emptied at once afterwards.
  const VstMidiEvent* const last = first + inQueue.size();
  for (const VstMidiEvent* event = first; event != last; ++event) {
    // Read per event: after a Program Change the rest of the block uses the new program.
    const VSTPluginProgram& program = CurrentProgram();
    switch (KindOf(*event)) {
      case kNoteOn:
      case kNoteOff:
        RouteNote(out, *event, program);
        break;
      case kControlChange:
        RouteController(out, *event, program);
        break;
      case kProgramChange:
        RouteProgramChange(out, *event, program);
        break;
      default:
        PassIfThru(out, *event, program);
        break;
    }
  }
  inQueue.clear();
  inQueueInOrder = true;
  releaseMoved = releaseMoved || !releaseQueue.empty();
  MoveReleasedNotes(out);
  outQueueInOrder = !releaseMoved;
}

// Hosts and the JACK ports behind them take a block's events only in time order (JACK
// refuses an event earlier than the last one written): the list is ordered by deltaFrames,
// and events of the same frame keep the order they were queued in.
void VSTPlugin::midiPostProcess() {
  const VstMidiEvent* ordered = outQueueInOrder ? outQueue.begin() : outQueue.OrderByTime(hostEventStore);
  const VstInt32 moved = outQueue.size();
  // The events stay where they lie until the next block's midiInProcess: outQueue starts
  // again at slot 0 (every block empties it whole), and hostEventStore is touched only as
  // the next block's scratch room.
  VstEventList<MidiEventQueue::kCapacity>* list = &hostEvents;
  if (ordered != hostEventStore) {
    if (ordered == reinterpret_cast<const VstMidiEvent*>(queueEvents.events[0])) {
      list = &queueEvents;
    } else {
      std::memcpy(hostEventStore, ordered, sizeof(VstMidiEvent) * static_cast<unsigned>(moved));
    }
  }
  outQueue.clear();
  if (moved > 0) {
    list->numEvents = moved;
    list->reserved = 0;
    sendVstEventsToHost(reinterpret_cast<VstEvents*>(list));
  }
  AdvanceReleaseHandshake();
}

// requested -> issued (this block queued the note-offs) -> idle (a later block sent the last
// of them).
void VSTPlugin::AdvanceReleaseHandshake() {
  if (!releaseRequested.load(std::memory_order_acquire)) return;
  if (!releaseIssued.load(std::memory_order_acquire)) {
    edit();
    if (releaseRequested.load(std::memory_order_acquire)) releaseIssued.store(true, std::memory_order_release);
    return;
  }
  // The request stands, and notes stay dropped, while a note-off is still owed: a note-on
  // let through now would reach the host before the note-off of the same note and be cut.
  if (releaseOwed) return;
  // A request raised again since the release was issued found no note to release: notes
  // stopped passing with the first request, so clearing both loses nothing.
  releaseRequested.store(false, std::memory_order_release);
  releaseIssued.store(false, std::memory_order_release);
}

void VSTPlugin::edit() {
  releaseLock.Lock();
  for (int entry = 0; entry < kHeldNoteCapacity && heldNoteCount > 0; ++entry) {
    const HeldNote& held = heldNotes[entry];
    if (held.channel < 0) continue;
    VstMidiEvent off{};
    off.type = kVstMidiType;
    off.byteSize = 24;
    off.midiData[0] = static_cast<char>(kNoteOff | held.channel);
    off.midiData[1] = static_cast<char>(held.note);
    if (!releaseQueue.push(off)) continue;  // no room: stays held for the next release
    FreeHeldEntry(entry);
  }
  releaseLock.Unlock();
}

void VSTPlugin::setSampleRate(float rate) {
  if (suspended.load(std::memory_order_acquire)) {
    SPlugin::setSampleRate(rate);
    return;
  }
  suspend();
  SPlugin::setSampleRate(rate);
  resume();
}

void VSTPlugin::setBlockSize(VstInt32 size) { SPlugin::setBlockSize(size); }
