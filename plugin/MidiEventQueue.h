// A fixed ring of MIDI events, moved as whole 32-byte records. Used by the audio thread only.
#pragma once

#include <cstring>

#include "plugin/vst/aeffect.h"

class MidiEventQueue {
 public:
  static constexpr int kCapacity = 1024;

  MidiEventQueue() { Reset(); }

  // Empties the queue and prepares every slot as a blank MIDI event.
  void Reset() {
    writePos = 0;
    readPos = 0;
    capacity = kCapacity;
    count = 0;
    for (VstMidiEvent& slot : slots) slot = Blank();
  }

  // Drops the event when the queue is full.
  bool push(const VstMidiEvent& event) { return pushBytes(&event); }

  // A host's event of MIDI type: its first 32 bytes are the MIDI event record.
  bool push(const VstEvent& event) { return pushBytes(&event); }

  // Pushes a copy and returns it for rewriting in place, or null when the queue is full.
  VstMidiEvent* append(const VstMidiEvent& event) {
    const int at = writePos;
    return pushBytes(&event) ? &slots[at] : nullptr;
  }

  // Callers pop only while count > 0; an empty queue answers a blank event and stays empty.
  VstMidiEvent pop() {
    if (count <= 0) return Blank();
    --count;
    const VstMidiEvent event = slots[readPos];
    readPos = readPos + 1 == capacity ? 0 : readPos + 1;
    return event;
  }

  // The oldest event, read in place; callers look only while count > 0 and then drop it.
  const VstMidiEvent& front() const { return slots[readPos]; }
  void dropFront() {
    --count;
    readPos = readPos + 1 == capacity ? 0 : readPos + 1;
  }

  // Moves every stored event, oldest first, into target (room for kCapacity events) and
  // returns their number: the same as popping them one by one, in at most two copies.
  int drainTo(VstMidiEvent* target) {
    const int n = count;
    const int first = n < capacity - readPos ? n : capacity - readPos;
    std::memcpy(target, &slots[readPos], sizeof(VstMidiEvent) * static_cast<unsigned>(first));
    std::memcpy(target + first, &slots[0], sizeof(VstMidiEvent) * static_cast<unsigned>(n - first));
    readPos = (readPos + n) % capacity;
    count = 0;
    return n;
  }

  bool empty() const { return count == 0; }
  bool full() const { return count >= capacity; }
  int size() const { return count; }

 private:
  static_assert(sizeof(VstEvent) == sizeof(VstMidiEvent));

  static VstMidiEvent Blank() {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = 24;
    return event;
  }

  // The positions are updated before the copy, which may alias them as far as the compiler knows.
  bool pushBytes(const void* event) {
    const int at = writePos;
    if (count >= capacity) return false;
    ++count;
    writePos = at + 1 == capacity ? 0 : at + 1;
    std::memcpy(&slots[at], event, sizeof(VstMidiEvent));
    return true;
  }

  int writePos;
  int readPos;
  int capacity;
  int count;
  VstMidiEvent slots[kCapacity];
};
