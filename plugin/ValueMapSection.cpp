/*
 * Converts value maps to and from the byte section that follows the program records. Reading takes
 * two steps: CheckValueMapSection walks every record and accepts or refuses the section, then
 * DecodeValueMapRecord picks out fields with no checks of its own, so it may follow only a Whole
 * or Trailing answer. WriteValueMapSection goes the other way, gathering maps from the bank and
 * encoding the header last, once the count is known. Numbers wider than a byte are assembled byte
 * by byte, so the machine's byte order and alignment do not matter.
 */
#include "plugin/ValueMapSection.h"

#include <cstring>

#include "plugin/SharedAccess.h"

namespace {

constexpr std::size_t kTagSize = sizeof kValueMapTag;
constexpr unsigned kDrop = 1;
constexpr unsigned kSwitch = 2;

unsigned Read16(const unsigned char* at) { return static_cast<unsigned>(at[0] | at[1] << 8); }
std::uint32_t Read32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
void Write16(unsigned char* at, unsigned value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}
void Write32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

const unsigned char* RecordAt(const unsigned char* section, std::size_t i) {
  return section + kValueMapHeaderSize + kValueMapRecordSize * i;
}

// A record as stored, before any check.
bool RecordIsValid(const unsigned char* r, int programs) {
  // The curve is stored as a two's complement byte: 0xFD reads as -3.
  const auto curve = static_cast<std::int8_t>(r[7]);
  const unsigned mode = r[8];
  if (r[0] >= programs || r[1] >= kControllerCount || r[2] >= kControllerCount) return false;
  // An unknown mode bit or a nonzero reserved byte refuses the record, so a setting this code
  // cannot represent is not silently lost.
  if ((mode & ~(kDrop | kSwitch)) != 0 || r[9] != 0) return false;
  if ((mode & kSwitch) != 0 && curve != 0) return false;
  ValueMap map;
  map.inLow = r[3];
  map.inHigh = r[4];
  map.outLow = r[5];
  map.outHigh = r[6];
  map.curve = curve;
  return map.IsValid();
}

// The records may be the live bank, which other threads write meanwhile.
bool RouteIsRouted(const VSTPluginProgram& record, int input, int output) {
  // Each route is one bit of a row of 32-bit words: output 70 is bit 6 of word 2.
  return (SharedLoad(record.routes[input][output / 32]) >> (output % 32) & 1u) != 0;
}

}  // namespace

ValueMapSectionCheck CheckValueMapSection(const unsigned char* data, std::size_t size, int programs,
                                          std::size_t& count) {
  // Cleared before any return, so a caller sees 0 records unless the whole section passes.
  count = 0;
  if (size == 0) return ValueMapSectionCheck::Absent;
  if (programs < 1 || programs > kBankProgramCount) return ValueMapSectionCheck::Refused;
  if (data == nullptr || size < kValueMapHeaderSize || std::memcmp(data, kValueMapTag, kTagSize) != 0 ||
      Read16(data + 4) != kValueMapSectionVersion || Read16(data + 6) != kValueMapRecordSize) {
    return ValueMapSectionCheck::Refused;
  }
  const std::uint32_t records = Read32(data + 8);
  // Dividing the space left avoids a product that could overflow for a huge stored count. The size
  // check above keeps the subtraction from wrapping. With 35 bytes, 23 follow the header, so at
  // most 2 records fit, and the 3 bytes over make the section Trailing.
  if (records > (size - kValueMapHeaderSize) / kValueMapRecordSize) return ValueMapSectionCheck::Refused;
  // One bit per route of every program the section may name: a route named twice is refused.
  static_assert(kBankProgramCount * ValueMapBank::kCells / 8 <= 32768);
  std::uint8_t seen[kBankProgramCount * ValueMapBank::kCells / 8];
  std::memset(seen, 0, sizeof seen);
  for (std::size_t i = 0; i < records; ++i) {
    const unsigned char* const r = RecordAt(data, i);
    if (!RecordIsValid(r, programs)) return ValueMapSectionCheck::Refused;
    // Program 1, input 2, output 3 gives 16384 + 256 + 3 = 16643, which is bit 3 of byte 2080.
    // RecordIsValid has already bounded all three numbers, so the index stays inside the array.
    const std::size_t route = static_cast<std::size_t>(r[0]) * ValueMapBank::kCells + r[1] * kControllerCount + r[2];
    const auto bit = static_cast<std::uint8_t>(1u << (route % 8));
    if ((seen[route / 8] & bit) != 0) return ValueMapSectionCheck::Refused;
    seen[route / 8] = static_cast<std::uint8_t>(seen[route / 8] | bit);
  }
  count = records;
  return size > ValueMapSectionSize(records) ? ValueMapSectionCheck::Trailing : ValueMapSectionCheck::Whole;
}

ValueMapRecord DecodeValueMapRecord(const unsigned char* section, std::size_t i) {
  const unsigned char* const r = RecordAt(section, i);
  ValueMapRecord record;
  record.program = r[0];
  record.input = r[1];
  record.output = r[2];
  record.map.inLow = r[3];
  record.map.inHigh = r[4];
  record.map.outLow = r[5];
  record.map.outHigh = r[6];
  record.map.curve = static_cast<std::int8_t>(r[7]);
  record.map.drop = (r[8] & kDrop) != 0;
  record.map.switchMode = (r[8] & kSwitch) != 0;
  return record;
}

void EncodeValueMapHeader(unsigned char* section, std::size_t count) {
  std::memcpy(section, kValueMapTag, kTagSize);
  Write16(section + 4, kValueMapSectionVersion);
  Write16(section + 6, kValueMapRecordSize);
  Write32(section + 8, static_cast<std::uint32_t>(count));
}

void EncodeValueMapRecord(unsigned char* section, std::size_t i, const ValueMapRecord& record) {
  unsigned char* const r = section + kValueMapHeaderSize + kValueMapRecordSize * i;
  const ValueMap& map = record.map;
  r[0] = static_cast<unsigned char>(record.program);
  r[1] = static_cast<unsigned char>(record.input);
  r[2] = static_cast<unsigned char>(record.output);
  r[3] = map.inLow;
  r[4] = map.inHigh;
  r[5] = map.outLow;
  r[6] = map.outHigh;
  // A switch map's curve is written as 0 because RecordIsValid refuses a switch record with any
  // other curve, and one refused record loses the whole section.
  r[7] = static_cast<unsigned char>(map.switchMode ? 0 : map.curve);
  r[8] = static_cast<unsigned char>((map.drop ? kDrop : 0u) | (map.switchMode ? kSwitch : 0u));
  r[9] = 0;
}

std::size_t WriteValueMapSection(const ValueMapBank& maps, const VSTPluginProgram* records, int first, int programs,
                                 unsigned char* out) {
  std::size_t count = 0;
  for (int p = 0; p < programs; ++p) {
    // The program and row counts spare a walk over all 16384 cells where nothing is mapped.
    if (maps.Count(first + p) == 0) continue;
    for (int input = 0; input < kControllerCount; ++input) {
      if (!maps.RowHasMaps(first + p, input)) continue;
      for (int output = 0; output < kControllerCount; ++output) {
        const ValueMap map = maps.Get(first + p, input * kControllerCount + output);
        // The identity test is needed per cell, as a row with maps also has routes without one.
        // The count grows only past this line, so the records lie without gaps.
        if (map.IsIdentity() || !RouteIsRouted(records[p], input, output)) continue;
        EncodeValueMapRecord(out, count++, {p, input, output, map});
      }
    }
  }
  if (count == 0) return 0;
  EncodeValueMapHeader(out, count);
  return ValueMapSectionSize(count);
}
