// Standard MIDI Files, formats 0 and 1: reading (running status, meta and system exclusive
// events, unknown chunks skipped) and writing. Times are absolute ticks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MidiEvent {
  std::uint32_t tick = 0;
  std::uint8_t status = 0;     // 0x80-0xEF channel message, 0xF0 or 0xF7 system exclusive, 0xFF meta
  std::uint8_t metaType = 0;   // meta events only
  std::vector<std::uint8_t> data;  // channel: the data bytes; system exclusive and meta: the payload

  bool isChannel() const { return status >= 0x80 && status < 0xF0; }
  bool isMeta() const { return status == 0xFF; }
  bool isSysex() const { return status == 0xF0 || status == 0xF7; }
};

struct MidiTrack {
  std::vector<MidiEvent> events;  // in time order, without the end-of-track event
  std::uint32_t endTick = 0;      // where the end-of-track event stands
};

struct MidiReadResult;

class MidiFile {
 public:
  static constexpr std::uint8_t kMetaTempo = 0x51;
  static constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
  static constexpr std::uint8_t kMetaTrackName = 0x03;

  int format = 1;
  // Positive: ticks per quarter note. Negative: SMPTE frames per second (high byte, negated)
  // and ticks per frame (low byte).
  std::int16_t division = 480;
  std::vector<MidiTrack> tracks;

  static MidiReadResult parse(const std::vector<std::uint8_t>& bytes);
  static MidiReadResult read(const std::string& path);
  std::vector<std::uint8_t> serialize(bool runningStatus = true) const;
  bool write(const std::string& path, std::string& error, bool runningStatus = true) const;

  // Number of data bytes that follow a channel status byte.
  static int dataLength(std::uint8_t status);
};

struct MidiReadResult {
  bool ok = false;
  std::string error;
  MidiFile file;
};
