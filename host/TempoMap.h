// Converts between a MIDI file's ticks and seconds, following its tempo changes (or its SMPTE
// time division, where tempo does not matter).
#pragma once

#include <cstdint>
#include <vector>

#include "host/MidiFile.h"

class TempoMap {
 public:
  explicit TempoMap(const MidiFile& file);

  double secondsAt(std::uint32_t tick) const;
  // The nearest tick to a time; times before 0 give tick 0.
  std::uint32_t tickAt(double seconds) const;

 private:
  struct Segment {
    std::uint32_t tick;
    double seconds;         // time at the segment's first tick
    double secondsPerTick;
  };
  const Segment& segmentForTick(std::uint32_t tick) const;
  const Segment& segmentForTime(double seconds) const;

  std::vector<Segment> segments_;  // never empty; the first starts at tick 0
};
