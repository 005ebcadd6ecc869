// The ten program records as one object: the bank chunk is its byte image.
#pragma once

#include "plugin/VSTPluginProgram.h"

class ValueMapBank;

inline constexpr int kBankProgramCount = 10;
inline constexpr long kBankChunkSize = sizeof(VSTPluginProgram) * kBankProgramCount;  // 349120
inline constexpr long kProgramChunkSize = sizeof(VSTPluginProgram);                  // 34912

// Chunk sizes written by earlier versions; each of their records is a prefix of ours.
inline constexpr long kBankChunkSize2108 = 269860;  // 10 x 2108 bytes, then a 32-byte options block
inline constexpr long kBankChunkSize2140 = 273920;  // 10 x 2140 bytes
inline constexpr long kBankChunkSize222 = 28416;    // 10 x 222 bytes

class VSTPluginProgramBank {
 public:
  // Shows the user a message without waiting (quil::gui::SInfo); tests put a recorder here.
  using MessageFunction = void (*)(const char* message, const char* title);
  static MessageFunction showMessage;

  VSTPluginProgram& operator[](int index) { return records[index]; }
  const VSTPluginProgram& operator[](int index) const { return records[index]; }
  VSTPluginProgram* data() { return records; }

  // Both return 1 when the chunk was taken and 0 when its size is not one we read (or the
  // data or the program index is missing). A chunk larger than ours is read in part, with
  // the newer-version message. Names always end terminated within their 48 bytes, and a
  // selected cell that names no cell becomes -1.
  // With `maps`, the chunk's value maps replace the maps of the programs it fills: those of
  // its map section after the records (plugin/ValueMapSection.h), none when it has none. A
  // damaged section is not read at all (the records are) and shows the newer-version
  // message, as bytes after a valid section do.
  int readBank(const void* data, long size, ValueMapBank* maps = nullptr);
  int readProgram(const void* data, long size, int index, ValueMapBank* maps = nullptr);

 private:
  VSTPluginProgram records[kBankProgramCount];
};
static_assert(sizeof(VSTPluginProgramBank) == kBankChunkSize);
