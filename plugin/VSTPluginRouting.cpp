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

#include "plugin/RouteBlock.h"
#include "plugin/SharedAccess.h"
#include "plugin/VSTPlugin.h"

namespace {

// inQueue's events, read in place, oldest first.
class QueueInput {
 public:
  QueueInput(const VstMidiEvent* first, const VstMidiEvent* last) : next_(first), last_(last) {}
  const VstMidiEvent* Next() { return next_ != last_ ? next_++ : nullptr; }

 private:
  const VstMidiEvent* next_;
  const VstMidiEvent* last_;
};

// outQueue as the routing path's sink: every message is a 32-byte copy of the record it came
// from, with only its message bytes written. midiPostProcess puts it in time order.
class QueueSink {
 public:
  static constexpr bool kInTimeOrder = false;
  // The appender lives in the sink, not behind a reference: only then do its positions
  // stay in registers while the block's copies are written.
  explicit QueueSink(MidiEventQueue& queue) : out_(queue) {}
  bool full() const { return out_.full(); }
  bool Pass(const VstMidiEvent& origin) { return out_.append(&origin) != nullptr; }
  bool Put(const VstMidiEvent& origin, int status, int data1, int data2) {
    VstMidiEvent* const copy = out_.append(&origin);
    if (copy == nullptr) return false;
    copy->midiData[0] = static_cast<char>(status);
    copy->midiData[1] = static_cast<char>(data1);
    copy->midiData[2] = static_cast<char>(data2);
    return true;
  }
  // The copies of one route differ only in their status byte: its two data bytes are one
  // store (the record's bytes are little-endian on every build). Each copy is made from the
  // origin, never from a record just written, whose bytes the processor could not forward
  // to the copy's wide loads.
  unsigned PutControllers(const VstMidiEvent& origin, unsigned channels, int data1, int data2) {
    static_assert(std::endian::native == std::endian::little);
    const auto data = static_cast<std::uint16_t>((data1 & 0xFF) | (data2 & 0xFF) << 8);
    for (unsigned bits = channels; bits != 0; bits &= bits - 1) {
      VstMidiEvent* const copy = out_.append(&origin);
      if (copy == nullptr) return channels & ((bits & (0u - bits)) - 1u);
      copy->midiData[0] = static_cast<char>(routing::kControlChange | std::countr_zero(bits));
      std::memcpy(copy->midiData + 1, &data, sizeof data);
    }
    return channels;
  }
  // The copy keeps the origin's status byte: only the data bytes are written.
  bool PutOnOwnChannel(const VstMidiEvent& origin, int data1, int data2) {
    VstMidiEvent* const copy = out_.append(&origin);
    if (copy == nullptr) return false;
    copy->midiData[1] = static_cast<char>(data1);
    copy->midiData[2] = static_cast<char>(data2);
    return true;
  }

 private:
  MidiEventQueue::Appender out_;
};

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

void VSTPlugin::midiInProcess() {
  QueueSink out(outQueue);
  const VstMidiEvent* const first = inQueueInOrder ? inQueue.begin() : inQueue.OrderByTime(hostEventStore);
  // Read where they lie: nothing below pushes to inQueue. The whole queue is handled, so it
  // is emptied at once afterwards.
  QueueInput in(first, first + inQueue.size());
  // Routed in time order, every copy keeping its input's frame, the results are in time
  // order themselves; only the note-offs of a release (at frame 0) before or after them
  // can break it, and then midiPostProcess orders the block.
  const bool releaseMoved = RouteEvents(in, out);
  inQueue.clear();
  inQueueInOrder = true;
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
    off.midiData[0] = static_cast<char>(routing::kNoteOff | held.channel);
    off.midiData[1] = static_cast<char>(held.note);
    if (!releaseQueue.push(off)) continue;  // no room: stays held for the next release
    FreeHeldEntry(entry);
  }
  // Then every pedal still down (of those down at the request, where they were noted), by
  // controller and channel, let up with a value of 0.
  for (int pedal = 0; pedal < kPedalCount; ++pedal) {
    const unsigned down = pedalsDown[pedal] & (pedalsNoted ? pedalsAtRequest[pedal] : 0xFFFFu);
    for (unsigned bits = down; bits != 0; bits &= bits - 1) {
      const int channel = std::countr_zero(bits);
      VstMidiEvent up{};
      up.type = kVstMidiType;
      up.byteSize = 24;
      up.midiData[0] = static_cast<char>(routing::kControlChange | channel);
      up.midiData[1] = static_cast<char>(kFirstPedal + pedal);
      if (!releaseQueue.push(up)) continue;  // no room: stays down for the next release
      pedalsDown[pedal] = static_cast<std::uint16_t>(pedalsDown[pedal] & ~(1u << channel));
    }
  }
  pedalsNoted = false;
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
