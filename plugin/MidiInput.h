// One incoming MIDI message as a format hands it to the engine's routing entry: its bytes
// where the format keeps them (an LV2 atom, a JACK buffer), read in place, and its frame in
// the block. The engine reads the same three fields of a VST 2 event record through the
// overloads below, so one routing path serves both.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/vst/aeffect.h"

struct MidiInput {
  const std::uint8_t* bytes;  // all `size` of them
  std::uint32_t size;
  VstInt32 frame;
  // The first three bytes, byte 0 lowest, 0 where the message is shorter: the engine reads
  // them from here, since its writes to the output could alias the format's buffers, which
  // would make it load them again after every write.
  std::uint32_t message;
};

// The first three of `size` bytes packed as MidiInput::message.
inline std::uint32_t PackMessage(const std::uint8_t* bytes, std::uint32_t size) {
  return bytes[0] | (size > 1 ? bytes[1] << 8 : 0u) | (size > 2 ? bytes[2] << 16 : 0u);
}

inline int MidiByte(const MidiInput& event, int index) { return (event.message >> (8 * index)) & 0xFF; }
inline VstInt32 FrameOf(const MidiInput& event) { return event.frame; }
inline int MidiByte(const VstMidiEvent& event, int index) { return static_cast<unsigned char>(event.midiData[index]); }
inline VstInt32 FrameOf(const VstMidiEvent& event) { return event.deltaFrames; }

// The length of the message a status byte begins: 3 for notes, key pressure, controllers and
// pitch bend, 2 for Program Change and Channel Pressure; of the system messages, MTC quarter
// frame and song select 2, song position 3, the rest 1. 0 for system exclusive, whose length
// its end byte gives, and for that end byte, which begins nothing.
constexpr std::uint32_t MessageSize(unsigned status) {
  constexpr std::uint8_t kChannelSize[8] = {3, 3, 3, 3, 2, 2, 3, 0};
  constexpr std::uint8_t kSystemSize[16] = {0, 2, 3, 2, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::uint32_t size = kChannelSize[(status >> 4) & 7];
  return size != 0 ? size : kSystemSize[status & 0x0F];
}

// One complete message and nothing else: a status byte, then exactly the data bytes it takes
// (each below 0x80), or a system exclusive message from F0 to F7 with only data bytes
// between. Running status, a stray data byte, a message cut short or run on, and a status
// byte among the data are not.
inline bool IsCompleteMessage(const MidiInput& event) {
  // Up to three bytes, all in `message`, the most: a status byte first, the data bytes' top
  // bits clear (an absent byte is 0), and the size its status byte gives, from a table.
  static constexpr auto kSizes = [] {
    std::array<std::uint8_t, 128> sizes{};
    for (unsigned status = 0x80; status <= 0xFF; ++status) sizes[status - 0x80] = static_cast<std::uint8_t>(MessageSize(status));
    return sizes;
  }();
  const std::uint32_t message = event.message;
  if ((message & 0x808080) == 0x80 && event.size == kSizes[message & 0x7F]) return true;
  if ((message & 0xFF) != 0xF0) return false;
  const std::uint32_t size = event.size;
  const std::uint8_t* const bytes = event.bytes;
  if (size < 2 || bytes[size - 1] != 0xF7) return false;
  for (std::uint32_t i = 1; i + 1 < size; ++i) {
    if (bytes[i] >= 0x80) return false;
  }
  return true;
}
