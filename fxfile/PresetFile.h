// The preset files hosts exchange: programs (.fxp) and banks (.fxb), as parameter lists or as
// opaque chunks. All header fields are big-endian. Knows nothing of plug-ins beyond their ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PresetType {
  ProgramParams,  // 'FxCk': one program as parameter values
  ProgramChunk,   // 'FPCh': one program as an opaque chunk
  BankPrograms,   // 'FxBk': a bank of 'FxCk' programs
  BankChunk,      // 'FBCh': a bank as an opaque chunk
};

struct PresetProgram {
  std::string name;
  std::vector<float> params;
};

struct PresetFile {
  PresetType type = PresetType::ProgramChunk;
  std::int32_t formatVersion = 1;  // of the file format: 1, or 2 for banks with a current program
  std::int32_t fxId = 0;           // the plug-in's unique id
  std::int32_t fxVersion = 0;      // the plug-in's version
  std::int32_t count = 0;          // parameters of a program, programs of a bank
  std::string programName;         // programs: stored in 28 bytes, so at most 27 characters
  std::int32_t currentProgram = 0; // banks of format version 2
  std::vector<std::uint8_t> chunk;       // the opaque kinds
  std::vector<float> params;             // 'FxCk'
  std::vector<PresetProgram> programs;   // 'FxBk'

  bool isBank() const { return type == PresetType::BankPrograms || type == PresetType::BankChunk; }
  bool isChunk() const { return type == PresetType::ProgramChunk || type == PresetType::BankChunk; }
};

struct PresetReadResult {
  bool ok = false;
  std::string error;
  PresetFile preset;
};

namespace preset_format {
constexpr std::int32_t fourCC(const char (&text)[5]) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}
constexpr std::int32_t kChunkMagic = fourCC("CcnK");
constexpr std::int32_t kProgramParams = fourCC("FxCk");
constexpr std::int32_t kProgramChunk = fourCC("FPCh");
constexpr std::int32_t kBankPrograms = fourCC("FxBk");
constexpr std::int32_t kBankChunk = fourCC("FBCh");
constexpr std::size_t kProgramHeaderSize = 56;  // up to and including the 28-byte name
constexpr std::size_t kBankHeaderSize = 156;    // up to and including the 128 reserved bytes
constexpr std::size_t kProgramNameSize = 28;
constexpr std::size_t kBankReservedSize = 128;
}  // namespace preset_format

PresetReadResult parsePreset(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> serializePreset(const PresetFile& preset);

PresetReadResult readPresetFile(const std::string& path);
bool writePresetFile(const std::string& path, const PresetFile& preset, std::string& error);

// An id as its four characters, with '.' for unprintable bytes.
std::string fourCCText(std::int32_t id);
