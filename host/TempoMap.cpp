/*
 * Turns a MIDI file's tempo events into segments, each with a starting tick, a starting time and a
 * constant rate. The constructor builds the list once; a conversion then finds its segment by
 * binary search and goes on linearly from the segment's start. A negative division gives one
 * segment of fixed rate, and tempo events are not read.
 */
#include "host/TempoMap.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDefaultMicrosPerQuarter = 500000.0;  // 120 beats per minute

struct TempoChange {
  std::uint32_t tick;
  double microsPerQuarter;
};

// Collects from every track. The stable sort keeps file order among changes at one tick, which
// decides the one that wins in the constructor.
std::vector<TempoChange> tempoChanges(const MidiFile& file) {
  std::vector<TempoChange> changes;
  for (const MidiTrack& track : file.tracks) {
    for (const MidiEvent& event : track.events) {
      if (!event.isMeta() || event.metaType != MidiFile::kMetaTempo || event.data.size() != 3) continue;
      // Three bytes, highest first: 07 A1 20 gives 500000.
      const std::uint32_t micros = (static_cast<std::uint32_t>(event.data[0]) << 16) |
                                   (static_cast<std::uint32_t>(event.data[1]) << 8) | event.data[2];
      if (micros == 0) continue;  // a zero tempo would stop time; ignore it
      changes.push_back({event.tick, static_cast<double>(micros)});
    }
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  return changes;
}

// The high byte is the negated frame rate, the low byte the ticks per frame: 0xE728 is -25 and 40,
// so 1000 ticks per second. Code 29 means 29.97 frames.
double smpteTicksPerSecond(std::int16_t division) {
  const int framesCode = -static_cast<std::int8_t>(static_cast<std::uint16_t>(division) >> 8);
  const double frames = framesCode == 29 ? 30000.0 / 1001.0 : framesCode;
  return frames * static_cast<double>(division & 0xFF);
}

}  // namespace

TempoMap::TempoMap(const MidiFile& file) {
  if (file.division < 0) {
    const double ticksPerSecond = smpteTicksPerSecond(file.division);
    segments_.push_back({0, 0.0, ticksPerSecond > 0 ? 1.0 / ticksPerSecond : 0.0});
    return;
  }
  const double ticksPerQuarter = file.division;
  segments_.push_back({0, 0.0, kDefaultMicrosPerQuarter / 1e6 / ticksPerQuarter});
  for (const TempoChange& change : tempoChanges(file)) {
    const double secondsPerTick = change.microsPerQuarter / 1e6 / ticksPerQuarter;
    Segment& last = segments_.back();
    if (change.tick == last.tick) {
      last.secondsPerTick = secondsPerTick;  // the later change at the same tick wins
      continue;
    }
    // At 480 ticks per quarter and the default tempo, a change at tick 960 starts at 1.0 s.
    const double start = last.seconds + (change.tick - last.tick) * last.secondsPerTick;
    segments_.push_back({change.tick, start, secondsPerTick});
  }
}

const TempoMap::Segment& TempoMap::segmentForTick(std::uint32_t tick) const {
  const auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                      [](std::uint32_t t, const Segment& s) { return t < s.tick; });
  // The first segment starts at tick 0, so the search never returns begin().
  return *(after - 1);
}

const TempoMap::Segment& TempoMap::segmentForTime(double seconds) const {
  const auto after = std::upper_bound(segments_.begin(), segments_.end(), seconds,
                                      [](double t, const Segment& s) { return t < s.seconds; });
  return after == segments_.begin() ? segments_.front() : *(after - 1);
}

double TempoMap::secondsAt(std::uint32_t tick) const {
  const Segment& segment = segmentForTick(tick);
  return segment.seconds + (tick - segment.tick) * segment.secondsPerTick;
}

std::uint32_t TempoMap::tickAt(double seconds) const {
  if (seconds <= 0.0) return 0;
  const Segment& segment = segmentForTime(seconds);
  // A zero rate, from a division without ticks per frame, cannot be divided by.
  if (segment.secondsPerTick <= 0.0) return segment.tick;
  const double ticks = segment.tick + (seconds - segment.seconds) / segment.secondsPerTick;
  return static_cast<std::uint32_t>(std::min(std::llround(ticks), 0xFFFFFFFFLL));
}
