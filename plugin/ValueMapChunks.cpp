/*
 * Moves single programs between bank and program chunks by working on the chunk bytes alone. Both
 * entry points decode every map through MapsOf, copy the fixed-size program records, and let Chunk
 * append a newly encoded section with the maps that apply. A map carries its program number, so it
 * is renumbered when it changes chunk kind. Failure is an empty vector, which no success can
 * equal, since a result holds at least one program record.
 */
#include "plugin/ValueMapChunks.h"

#include <cstring>

#include "plugin/ValueMapSection.h"
#include "plugin/VSTPluginProgramBank.h"

namespace {

// The map records of a chunk of `programs` records, or false when its bytes after the
// records are not a whole section.
bool MapsOf(const unsigned char* chunk, std::size_t size, int programs, std::vector<ValueMapRecord>& maps) {
  const std::size_t records = kProgramChunkSize * static_cast<std::size_t>(programs);
  if (chunk == nullptr || size < records) return false;
  std::size_t count = 0;
  const ValueMapSectionCheck check = CheckValueMapSection(chunk + records, size - records, programs, count);
  // Trailing counts as failure too: Chunk rebuilds the section from the decoded maps, so bytes
  // after the last record would be lost.
  if (check != ValueMapSectionCheck::Absent && check != ValueMapSectionCheck::Whole) return false;
  for (std::size_t i = 0; i < count; ++i) maps.push_back(DecodeValueMapRecord(chunk + records, i));
  return true;
}

std::vector<unsigned char> Chunk(const unsigned char* records, std::size_t size, const std::vector<ValueMapRecord>& maps) {
  // Sized once and filled: growing a copy made GCC's -O3 see a write past its end.
  std::vector<unsigned char> chunk(size + (maps.empty() ? 0 : ValueMapSectionSize(maps.size())));
  if (size != 0) std::memcpy(chunk.data(), records, size);
  if (maps.empty()) return chunk;
  EncodeValueMapHeader(chunk.data() + size, maps.size());
  for (std::size_t i = 0; i < maps.size(); ++i) EncodeValueMapRecord(chunk.data() + size, i, maps[i]);
  return chunk;
}

}  // namespace

std::vector<unsigned char> ProgramChunkOfBank(const unsigned char* bank, std::size_t size, int index) {
  std::vector<ValueMapRecord> maps;
  if (index < 0 || index >= kBankProgramCount || !MapsOf(bank, size, kBankProgramCount, maps)) return {};
  std::vector<ValueMapRecord> own;
  for (ValueMapRecord map : maps) {
    if (map.program != index) continue;
    map.program = 0;
    own.push_back(map);
  }
  return Chunk(bank + kProgramChunkSize * static_cast<std::size_t>(index), kProgramChunkSize, own);
}

std::vector<unsigned char> BankWithProgram(const unsigned char* bank, std::size_t size, int index,
                                           const unsigned char* program, std::size_t programSize) {
  std::vector<ValueMapRecord> maps;
  std::vector<ValueMapRecord> programMaps;
  if (index < 0 || index >= kBankProgramCount || !MapsOf(bank, size, kBankProgramCount, maps) ||
      !MapsOf(program, programSize, 1, programMaps)) {
    return {};
  }
  // Only the records are copied; the bank's old section is left behind and encoded anew from the
  // merged maps.
  std::vector<unsigned char> records(bank, bank + kBankChunkSize);
  std::memcpy(records.data() + kProgramChunkSize * static_cast<std::size_t>(index), program, kProgramChunkSize);
  // In program order, as the plug-in writes them.
  std::vector<ValueMapRecord> merged;
  for (int p = 0; p < kBankProgramCount; ++p) {
    // The new program's maps all say program 0, so they skip the filter and take the number p:
    // with index 3 they land between those of programs 2 and 4.
    for (ValueMapRecord map : p == index ? programMaps : maps) {
      if (p != index && map.program != p) continue;
      map.program = p;
      merged.push_back(map);
    }
  }
  return Chunk(records.data(), records.size(), merged);
}
