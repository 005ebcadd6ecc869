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
    std::memset(slots, 0, sizeof slots);
    for (VstMidiEvent& slot : slots) {
      slot.type = kVstMidiType;
      slot.byteSize = 24;
    }
  }

  // Drops the event when the queue is full.
  bool push(const VstMidiEvent& event) {
    if (count >= capacity) return false;
    ++count;
    std::memcpy(&slots[writePos], &event, sizeof event);
    writePos = writePos + 1 == capacity ? 0 : writePos + 1;
    return true;
  }

  // Callers pop only while count > 0.
  VstMidiEvent pop() {
    --count;
    const VstMidiEvent event = slots[readPos];
    readPos = readPos + 1 == capacity ? 0 : readPos + 1;
    return event;
  }

  bool empty() const { return count == 0; }
  int size() const { return count; }

 private:
  int writePos;
  int readPos;
  int capacity;
  int count;
  VstMidiEvent slots[kCapacity];
};
