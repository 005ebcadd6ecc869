// A fixed first-in first-out queue of MIDI events, moved as whole 32-byte records. Used by
// the audio thread only.
//
// The events wait in slots [head, tail). The engine empties inQueue and outQueue whole in
// every block, and an emptied queue starts again at slot 0, so a push is one copy at the
// tail and never wraps. Only a queue emptied in part (releaseQueue, when outQueue fills up)
// moves what it still holds to the front, once its tail has reached the end.
#pragma once

#include <cstring>
#include <utility>

#include "plugin/vst/aeffect.h"

class MidiEventQueue {
 public:
  static constexpr int kCapacity = 1024;

  // Appends a block's events with the tail kept in a register: a push through the queue
  // itself would store the tail after every 32-byte copy and load it again before the next
  // one, since the copy may alias it as far as the compiler knows. The tail is stored back
  // when the appender goes; while it lives nothing else changes the queue.
  class Appender {
   public:
    explicit Appender(MidiEventQueue& queue) : queue_(queue) {
      queue.MoveToFront();
      next_ = queue.slots + queue.tail;
      end_ = queue.slots + kCapacity;
    }
    ~Appender() { queue_.tail = static_cast<int>(next_ - queue_.slots); }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    bool full() const { return next_ == end_; }

    // Pushes a copy of the event's first 32 bytes and returns it for rewriting in place, or
    // null when the queue is full (the event is dropped).
    VstMidiEvent* append(const void* event) {
      if (next_ == end_) return nullptr;
      VstMidiEvent* const slot = next_++;
      std::memcpy(slot, event, sizeof(VstMidiEvent));
      return slot;
    }

   private:
    MidiEventQueue& queue_;
    VstMidiEvent* next_;
    VstMidiEvent* end_;
  };

  MidiEventQueue() { std::memset(slots, 0, sizeof slots); }

  // Drops the event when the queue is full.
  bool push(const VstMidiEvent& event) { return Appender(*this).append(&event) != nullptr; }

  // Callers pop only while the queue is not empty; an empty queue answers a blank MIDI
  // event and stays empty.
  VstMidiEvent pop() {
    if (empty()) {
      VstMidiEvent blank{};
      blank.type = kVstMidiType;
      blank.byteSize = 24;
      return blank;
    }
    const VstMidiEvent event = slots[head++];
    if (head == tail) clear();
    return event;
  }

  // The waiting events, oldest first, for reading in place before clear().
  const VstMidiEvent* begin() const { return slots + head; }
  const VstMidiEvent* end() const { return slots + tail; }
  void clear() { head = tail = 0; }

  // Orders the waiting events by deltaFrames; events of the same frame keep their order.
  // A natural merge sort through the caller's scratch room of kCapacity events, so nothing
  // is allocated: a queue already in order costs one pass, and one made of two ordered runs
  // (a block's results followed by the note-offs of a release) one merge. Returns where the
  // ordered events lie, size() of them: in place, or in the scratch room when the last merge
  // left them there (they are not copied back; the queue's own slots are then in no
  // particular order, to be cleared).
  const VstMidiEvent* OrderByTime(VstMidiEvent* scratch) {
    const int count = size();
    VstMidiEvent* from = slots + head;
    if (RunEnd(from, 0, count) == count) return from;
    VstMidiEvent* to = scratch;
    for (int merges = 0; merges != 1; std::swap(from, to)) {
      merges = 0;
      for (int start = 0; start < count; ++merges) {
        const int middle = RunEnd(from, start, count);
        const int end = RunEnd(from, middle, count);
        Merge(from, start, middle, end, to);
        start = end;
      }
    }
    // After the last pass the swap left the ordered events in `from`.
    return from;
  }

  bool empty() const { return head == tail; }
  bool full() const { return tail - head >= kCapacity; }
  int size() const { return tail - head; }

 private:
  static_assert(sizeof(VstEvent) == sizeof(VstMidiEvent));

  // Gives an appender all the free room: what waits after a partial pop moves to slot 0.
  void MoveToFront() {
    if (head == 0) return;
    const int waiting = tail - head;
    std::memmove(slots, slots + head, sizeof(VstMidiEvent) * static_cast<unsigned>(waiting));
    head = 0;
    tail = waiting;
  }

  // The end of the ordered run that starts at `start` (`count` for a start at the end).
  static int RunEnd(const VstMidiEvent* events, int start, int count) {
    if (start >= count) return count;
    // The last frame is kept in a register: each event's frame is loaded once.
    VstInt32 previous = events[start].deltaFrames;
    int end = start + 1;
    for (; end < count; ++end) {
      const VstInt32 frame = events[end].deltaFrames;
      if (frame < previous) break;
      previous = frame;
    }
    return end;
  }

  // Merges the ordered runs [start, middle) and [middle, end) of `from` into the same slots
  // of `to`; on equal frames the earlier run goes first.
  static void Merge(const VstMidiEvent* from, int start, int middle, int end, VstMidiEvent* to) {
    int left = start;
    int right = middle;
    for (int out = start; out < end; ++out) {
      const bool takeLeft = right == end || (left < middle && from[left].deltaFrames <= from[right].deltaFrames);
      to[out] = from[takeLeft ? left++ : right++];
    }
  }

  int head = 0;
  int tail = 0;
  VstMidiEvent slots[kCapacity];
};
