// The load run's stream and what the router must make of it, both computed from the period
// alone, so the sender and the receiver agree without sharing anything but the clock.
//
// The router runs a bank whose program 1 is the demo preset with preset switching on and
// program 2 the identity routing with Thru off and preset switching on. Every period
// carries kEvents events spread over its frames: controllers (never CC 74, which the demo
// fans out), and note-on/note-off pairs. Periods go in cycles of eight:
// - phases 0 to 4: that stream, routed by program 1;
// - phase 5: the same, ending with a note-on that is held over the period's end;
// - phase 6: a Program Change to program 2 first: Thru off, so the held note is released
//   and notes are dropped while the release runs; controllers follow the identity routing;
// - phase 7: a Program Change back to program 1 first; the held note's note-off leads the
//   period at frame 0, followed by a value 0 for every pedal (controllers 64 to 69, which
//   both programs route to themselves) down both at phase 6's Program Change and at its end
//   (see PedalModel), and
//   notes are still dropped until the release has been sent.
#pragma once

#include <array>
#include <cstdint>

namespace velgate::testing::load {

constexpr int kEvents = 1000;
constexpr int kCycle = 8;
constexpr std::uint8_t kHeldChannel = 15;
constexpr std::uint8_t kHeldNote = 127;
// The most a period sends: its events, the held note's release and every pedal let up.
constexpr int kMostExpected = kEvents + 1 + 6 * 16;

struct Midi {
  std::uint32_t time = 0;
  std::uint8_t size = 0;
  std::uint8_t bytes[3] = {};
};

inline bool operator==(const Midi& a, const Midi& b) {
  return a.time == b.time && a.size == b.size && a.bytes[0] == b.bytes[0] && (a.size < 2 || a.bytes[1] == b.bytes[1]) &&
         (a.size < 3 || a.bytes[2] == b.bytes[2]);
}

inline Midi Make(std::uint32_t time, std::uint8_t status, std::uint8_t data1) { return {time, 2, {status, data1, 0}}; }
inline Midi Make(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  return {time, 3, {status, data1, data2}};
}

// The i-th event the sender plays in the period that starts at cycle c (c = first frame / frames).
inline Midi Input(std::uint64_t c, int i, std::uint32_t frames) {
  const auto time = static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * frames / kEvents);
  const int phase = static_cast<int>(c % kCycle);
  const auto value = static_cast<std::uint8_t>((c + static_cast<std::uint64_t>(i)) & 0x7F);
  if (i == 0 && phase == 6) return Make(time, 0xC0, 1);
  if (i == 0 && phase == 7) return Make(time, 0xC0, 0);
  if (phase == 5 && i == kEvents - 1) return Make(time, 0x90 | kHeldChannel, kHeldNote, 100);
  const int pair = i / 4;
  const auto channel = static_cast<std::uint8_t>(pair % 15);
  const auto note = static_cast<std::uint8_t>(pair % 127);
  switch (i % 4) {
    case 2:
      if (phase == 5 && i == kEvents - 2) break;  // no pair left open beside the held note
      return Make(time, 0x90 | channel, note, static_cast<std::uint8_t>(1 + value % 127));
    case 3:
      return Make(time, 0x80 | channel, note, 64);
    default:
      break;
  }
  auto controller = static_cast<std::uint8_t>((i * 7 + c) % 128);
  if (controller == 74) controller = 75;
  return Make(time, static_cast<std::uint8_t>(0xB0 | ((i / 2) % 16)), controller, value);
}

// The engine's pedals as the stream leaves them, pressed (64 or more) and not yet let up, as
// bits of the channels per pedal. The release at the end of each phase 6 lets up those down
// both when its Program Change came (the period's first event) and at the release: a pedal
// pressed after the Program Change is the new program's own. Periods are asked for in order;
// an earlier one starts the count again from the first period sent.
class PedalModel {
 public:
  // What the release at the end of period c - 1 (a phase 6) lets up.
  std::array<std::uint16_t, 6> ReleasedBefore(std::uint64_t c, std::uint32_t frames, std::uint64_t firstSent) {
    if (firstSent != firstSent_ || frames != frames_ || c < next_ || next_ < firstSent) {
      *this = PedalModel{};
      firstSent_ = firstSent;
      frames_ = frames;
      next_ = firstSent;
    }
    while (next_ < c) Advance(next_++);
    return released_;
  }

 private:
  void Advance(std::uint64_t p) {
    const bool release = p % kCycle == 6;
    const std::array<std::uint16_t, 6> atRequest = down_;
    for (int i = 0; i < kEvents; ++i) {
      const Midi in = Input(p, i, frames_);
      const int pedal = in.bytes[1] - 64;
      if ((in.bytes[0] & 0xF0) != 0xB0 || pedal < 0 || pedal >= 6) continue;
      const auto channel = static_cast<std::uint16_t>(1u << (in.bytes[0] & 0x0F));
      down_[pedal] = static_cast<std::uint16_t>(in.bytes[2] >= 64 ? down_[pedal] | channel : down_[pedal] & ~channel);
    }
    released_ = {};
    if (!release) return;
    for (int pedal = 0; pedal < 6; ++pedal) {
      released_[pedal] = static_cast<std::uint16_t>(down_[pedal] & atRequest[pedal]);
      down_[pedal] = static_cast<std::uint16_t>(down_[pedal] & ~released_[pedal]);
    }
  }

  std::uint64_t firstSent_ = 0;
  std::uint64_t next_ = 0;
  std::uint32_t frames_ = 0;
  std::array<std::uint16_t, 6> down_{};
  std::array<std::uint16_t, 6> released_{};
};

// What the router must send in that period, in order; returns the count. firstSent is the
// first period the sender played.
inline int Expected(std::uint64_t c, std::uint32_t frames, std::array<Midi, kMostExpected>& out,
                    std::uint64_t firstSent) {
  const int phase = static_cast<int>(c % kCycle);
  int n = 0;
  if (phase == 7) {
    out[n++] = Make(0, 0x80 | kHeldChannel, kHeldNote, 0);  // the release, at frame 0 before all
    thread_local PedalModel pedals;  // the receiver asks period after period
    const std::array<std::uint16_t, 6> down = pedals.ReleasedBefore(c, frames, firstSent);
    for (int pedal = 0; pedal < 6; ++pedal) {
      for (int channel = 0; channel < 16; ++channel) {
        if ((down[pedal] >> channel & 1) != 0) {
          out[n++] = Make(0, static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(64 + pedal), 0);
        }
      }
    }
  }
  const bool notesDropped = phase == 6 || phase == 7;
  for (int i = 0; i < kEvents; ++i) {
    const Midi in = Input(c, i, frames);
    const int kind = in.bytes[0] & 0xF0;
    if (kind == 0xC0) continue;  // switches programs, consumed
    if (kind == 0x90 || kind == 0x80) {
      if (notesDropped) continue;
      out[n++] = kind == 0x90 ? in : Make(in.time, in.bytes[0], in.bytes[1], 0);
      continue;
    }
    // Controllers: the demo routes CC 1 to CC 11 on channel 2; program 2 routes each to itself.
    const bool demo = phase != 6;
    if (demo && in.bytes[1] == 1) {
      out[n++] = Make(in.time, 0xB1, 11, in.bytes[2]);
    } else {
      out[n++] = in;
    }
  }
  return n;
}

}  // namespace velgate::testing::load
