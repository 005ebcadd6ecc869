// Reading bank and program chunks of this version, of the three earlier ones, and of newer
// ones in part. Chunks come from outside: the records are written through atomic element
// stores (the audio thread reads them meanwhile), and the name and selected cell are
// checked on the way in, so no reader ever sees them unchecked.
#include "plugin/VSTPluginProgramBank.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plugin/ProgramBytes.h"
#include "plugin/SPlugin.h"
#include "plugin/SharedAccess.h"
#include "plugin/ValueMapSection.h"
#include "toolkit/gui/SInfo.h"

VSTPluginProgramBank::MessageFunction VSTPluginProgramBank::showMessage = &quil::gui::SInfo;

namespace {

constexpr std::size_t kRecordSize = sizeof(VSTPluginProgram);
constexpr std::size_t kCellOffset = offsetof(VSTPluginProgram, selectedCell);
constexpr std::size_t kCellCount = kControllerCount * kControllerCount;

// The 2108-byte format keeps the options in one block after the ten records; it is taken
// over bytes 2106 to 2137 of every program.
constexpr std::size_t kOptionsBlockOffset = 21080;
constexpr std::size_t kOptionsBlockFrom = offsetof(VSTPluginProgram, presetChange);  // 2106
constexpr std::size_t kOptionsBlockTo = offsetof(VSTPluginProgram, channelMasks);    // 2138

std::int32_t CheckedCell(std::int32_t cell) {
  return cell >= 0 && static_cast<std::size_t>(cell) < kCellCount ? cell : kNoCell;
}

// Stores bytes [0, length) of a chunk record (length >= the name's 48 bytes) over the program.
void StoreRecord(VSTPluginProgram& program, const unsigned char* record, std::size_t length) {
  unsigned char name[kProgramNameSize];
  std::memcpy(name, record, sizeof name);
  if (std::memchr(name, 0, sizeof name) == nullptr) name[sizeof name - 1] = 0;
  StoreProgramBytes(program, name, 0, sizeof name);
  StoreProgramBytes(program, record, sizeof name, std::min(length, kCellOffset));
  if (length < kRecordSize) return;
  std::int32_t cell;
  std::memcpy(&cell, record + kCellOffset, sizeof cell);
  SharedStore(program.selectedCell, CheckedCell(cell));
}

// Stores ten records of `length` bytes each, laid out back to back.
void StoreRecords(VSTPluginProgram* programs, const unsigned char* chunk, std::size_t length) {
  for (int i = 0; i < kBankProgramCount; ++i) StoreRecord(programs[i], chunk + length * i, length);
}

// The record prefix one program chunk of this size holds, or 0 for a size we do not read.
// Tested in the order earlier versions did.
std::size_t ProgramRecordLength(long size) {
  switch (size) {
    case 2108: return 2108;
    case 222: return 222;
    case 2140: return 2140;
    default: return size >= static_cast<long>(kRecordSize) ? kRecordSize : 0;
  }
}

void ShowNewerVersionMessage(const char* headline) {
  char message[256];
  std::snprintf(message, sizeof message,
                "%s\n(Reason: Saved with newer version\nThis version = %.2f\nSome settings will be lost !)",
                headline, kVendorVersion * 0.01);
  if (VSTPluginProgramBank::showMessage != nullptr) VSTPluginProgramBank::showMessage(message, kProductName);
}

// The bytes after the records of programs [first, first + programs): the map section, taken
// whole or not at all. Those programs' maps are replaced by the section's, or removed when
// there is none or it is refused. True when the user is to be told that something was not
// read (a refused section, or bytes after it).
bool ReadMapSection(const unsigned char* rest, std::size_t size, ValueMapBank* maps, int first, int programs) {
  std::size_t count = 0;
  const ValueMapSectionCheck check = CheckValueMapSection(rest, size, programs, count);
  if (maps != nullptr) {
    for (int p = 0; p < programs; ++p) maps->RemoveAll(first + p);
    for (std::size_t i = 0; i < count; ++i) {
      const ValueMapRecord record = DecodeValueMapRecord(rest, i);
      maps->Set(first + record.program, record.input * kControllerCount + record.output, record.map);
    }
  }
  return check == ValueMapSectionCheck::Trailing || check == ValueMapSectionCheck::Refused;
}

}  // namespace

int VSTPluginProgramBank::readBank(const void* data, long size, ValueMapBank* maps) {
  if (data == nullptr) return 0;
  const auto* const chunk = static_cast<const unsigned char*>(data);
  switch (size) {
    case kBankChunkSize2108: {
      StoreRecords(records, chunk, 2108);
      // The block sits at offset 21080 of the chunk; seen as a record image it starts 2106 earlier.
      const unsigned char* const options = chunk + kOptionsBlockOffset - kOptionsBlockFrom;
      for (VSTPluginProgram& program : records) StoreProgramBytes(program, options, kOptionsBlockFrom, kOptionsBlockTo);
      break;
    }
    case kBankChunkSize222: StoreRecords(records, chunk, 222); break;
    case kBankChunkSize2140: StoreRecords(records, chunk, 2140); break;
    default:
      if (size < kBankChunkSize) return 0;
      StoreRecords(records, chunk, kRecordSize);
      break;
  }
  // Earlier sizes have no room for a section: they bring no maps.
  const std::size_t rest = size > kBankChunkSize ? static_cast<std::size_t>(size - kBankChunkSize) : 0;
  if (ReadMapSection(chunk + kBankChunkSize, rest, maps, 0, kBankProgramCount)) {
    ShowNewerVersionMessage("Failed to load bank");
  }
  return 1;
}

int VSTPluginProgramBank::readProgram(const void* data, long size, int index, ValueMapBank* maps) {
  if (data == nullptr || index < 0 || index >= kBankProgramCount) return 0;
  const std::size_t length = ProgramRecordLength(size);
  if (length == 0) return 0;
  const auto* const chunk = static_cast<const unsigned char*>(data);
  StoreRecord(records[index], chunk, length);
  const std::size_t rest = size > kProgramChunkSize ? static_cast<std::size_t>(size - kProgramChunkSize) : 0;
  if (ReadMapSection(chunk + kProgramChunkSize, rest, maps, index, 1)) ShowNewerVersionMessage("Failed to load program");
  return 1;
}
