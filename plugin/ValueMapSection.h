// The stored form of value maps: a section appended to a bank or program chunk. A chunk
// without maps has no section, so it stays byte for byte what earlier versions wrote; a
// version that does not know the section reads the records before it and, the chunk being
// longer than its own, says it was saved by a newer version.
//
// Layout, little-endian, right after the program records (at 349120 in a bank chunk, at
// 34912 in a program chunk):
//   offset 0   4 bytes  tag "VGMP"
//          4   uint16   section version, 1
//          6   uint16   record size, 10
//          8   uint32   count of records
//         12   count records of 10 bytes each, one per mapped route:
//              0 program (0 to 9 in a bank, 0 in a program chunk), 1 input controller,
//              2 output controller, 3 inLow, 4 inHigh, 5 outLow, 6 outHigh (each 0 to 127,
//              inLow <= inHigh), 7 curve (signed, -3 to 3), 8 mode (bit 0 drop, bit 1
//              switch; a switch record has curve 0), 9 reserved (0)
// Records are written in program, input, output order, identity maps never; a reader takes
// them in any order but refuses a route named twice. A section is read whole or not at all:
// a wrong tag, version or record size, a count running past the chunk's end, or any
// record out of range refuses it. Bytes after the last record belong to a newer version.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/ValueMap.h"
#include "plugin/ValueMapBank.h"

inline constexpr unsigned char kValueMapTag[4] = {'V', 'G', 'M', 'P'};
inline constexpr std::uint16_t kValueMapSectionVersion = 1;
inline constexpr std::size_t kValueMapHeaderSize = 12;
inline constexpr std::size_t kValueMapRecordSize = 10;

struct ValueMapRecord {
  int program = 0;
  int input = 0;
  int output = 0;
  ValueMap map;
};

enum class ValueMapSectionCheck {
  Absent,    // no bytes after the records
  Whole,     // a valid section, nothing after it
  Trailing,  // a valid section followed by bytes of a newer version
  Refused,   // damaged or of another version: not read at all
};

inline constexpr std::size_t ValueMapSectionSize(std::size_t count) {
  return kValueMapHeaderSize + kValueMapRecordSize * count;
}

// Checks the bytes after the records, [data, data + size), for `programs` programs (10 for a
// bank chunk, 1 for a program chunk). When it is Whole or Trailing, `count` is the number of
// records and DecodeValueMapRecord reads them.
ValueMapSectionCheck CheckValueMapSection(const unsigned char* data, std::size_t size, int programs,
                                          std::size_t& count);
// Record i of a section CheckValueMapSection accepted.
ValueMapRecord DecodeValueMapRecord(const unsigned char* section, std::size_t i);

// Writing: the header for `count` records, then each record at its index. Both write into
// memory the caller sized with ValueMapSectionSize.
void EncodeValueMapHeader(unsigned char* section, std::size_t count);
void EncodeValueMapRecord(unsigned char* section, std::size_t i, const ValueMapRecord& record);

// The section of programs [first, first + programs) of a bank, numbered from 0, holding the
// maps of routed cells only (`records` gives each program's routes). Returns its size, 0 when
// no routed cell has a map (then nothing is written). `out` has room for the largest section.
std::size_t WriteValueMapSection(const ValueMapBank& maps, const VSTPluginProgram* records, int first, int programs,
                                 unsigned char* out);
// The largest section a bank (programs = 10) or program (1) chunk can carry.
inline constexpr std::size_t MaxValueMapSectionSize(int programs) {
  return ValueMapSectionSize(static_cast<std::size_t>(programs) * ValueMapBank::kCells);
}
