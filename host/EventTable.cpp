/*
 * Formats MIDI messages as short texts and prints them as a table with a block's input on the left
 * and its output on the right. printEventTable sets the rows, cell fills one side of a row, and
 * describeMidi words the message. The column widths in the heading, the filled cells and the blank
 * cells have to agree, or the columns no longer line up.
 */
#include "host/EventTable.h"

#include <algorithm>

namespace {

constexpr int kEventColumnWidth = 26;

std::string channelText(std::uint8_t status) { return "ch" + std::to_string((status & 0x0F) + 1); }

std::string cell(const BlockRecord& block, const std::vector<TimedMidi>& events, std::size_t row,
                 const std::function<std::uint32_t(std::uint64_t)>& tickOfSample) {
  char text[128];
  if (row >= events.size()) {
    // The shorter side of a block is padded with a blank of the same 40 characters: 6 + 1 + 5 + 2
    // + 26.
    std::snprintf(text, sizeof text, "%6s %5s  %-*s", "", "", kEventColumnWidth, "");
    return text;
  }
  const TimedMidi& event = events[row];
  std::snprintf(text, sizeof text, "%6u %5llu  %-*s", tickOfSample(event.sample),
                static_cast<unsigned long long>(event.sample - block.startSample), kEventColumnWidth,
                describeMidi(event).c_str());
  return text;
}

}  // namespace

// note must not be negative, as its remainder indexes the table. 69 gives 69 % 12 = 9, "A", and 69
// / 12 - 1 = 4, so "A4"; 0 gives "C-1".
std::string noteName(int note) {
  static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kNames[note % 12]) + std::to_string(note / 12 - 1);
}

std::string describeMidi(const TimedMidi& message) {
  const std::uint8_t status = message.bytes[0];
  // Data bytes that a short message lacks are shown as 0.
  const int d1 = message.size > 1 ? message.bytes[1] & 0x7F : 0;
  const int d2 = message.size > 2 ? message.bytes[2] & 0x7F : 0;
  const std::string ch = channelText(status);
  char text[96];
  switch (status & 0xF0) {
    case 0x80:
      std::snprintf(text, sizeof text, "Note off %s %s v%d", ch.c_str(), noteName(d1).c_str(), d2);
      break;
    case 0x90:
      std::snprintf(text, sizeof text, "Note on %s %s v%d", ch.c_str(), noteName(d1).c_str(), d2);
      break;
    case 0xA0:
      std::snprintf(text, sizeof text, "Key pressure %s %s=%d", ch.c_str(), noteName(d1).c_str(), d2);
      break;
    case 0xB0:
      std::snprintf(text, sizeof text, "CC %s #%d=%d", ch.c_str(), d1, d2);
      break;
    case 0xC0:
      std::snprintf(text, sizeof text, "Program %s %d", ch.c_str(), d1);
      break;
    case 0xD0:
      std::snprintf(text, sizeof text, "Pressure %s %d", ch.c_str(), d1);
      break;
    case 0xE0:
      // The second data byte holds the upper seven bits: 72 and 65 make 65 * 128 + 72 = 8392,
      // shown as +200. The centre, 0 and 64, is +0.
      std::snprintf(text, sizeof text, "Pitch bend %s %+d", ch.c_str(), (d2 << 7 | d1) - 8192);
      break;
    default:
      std::snprintf(text, sizeof text, "System %02X", status);
      break;
  }
  return text;
}

void printEventTable(std::FILE* out, const std::vector<BlockRecord>& blocks,
                     const std::function<std::uint32_t(std::uint64_t)>& tickOfSample) {
  std::fprintf(out, "%6s %9s | %6s %5s  %-*s | %6s %5s  %s\n", "block", "sample", "tick", "+off",
               kEventColumnWidth, "in", "tick", "+off", "out");
  for (const BlockRecord& block : blocks) {
    // A block with one event in and three out takes three rows; one without events takes none.
    const std::size_t rows = std::max(block.in.size(), block.out.size());
    for (std::size_t row = 0; row < rows; ++row) {
      char head[32] = "";
      if (row == 0) {
        std::snprintf(head, sizeof head, "%6llu %9llu", static_cast<unsigned long long>(block.index),
                      static_cast<unsigned long long>(block.startSample));
      } else {
        std::snprintf(head, sizeof head, "%6s %9s", "", "");
      }
      std::string right = cell(block, block.out, row, tickOfSample);
      // On a blank cell find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text
      // is erased.
      right.erase(right.find_last_not_of(' ') + 1);
      std::fprintf(out, "%s | %s | %s\n", head, cell(block, block.in, row, tickOfSample).c_str(), right.c_str());
    }
  }
}
