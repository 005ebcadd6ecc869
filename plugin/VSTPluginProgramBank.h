// The ten program records as one object: the bank chunk is its byte image.
#pragma once

#include "plugin/VSTPluginProgram.h"

inline constexpr int kBankProgramCount = 10;
inline constexpr long kBankChunkSize = sizeof(VSTPluginProgram) * kBankProgramCount;  // 349120
inline constexpr long kProgramChunkSize = sizeof(VSTPluginProgram);                  // 34912

class VSTPluginProgramBank {
 public:
  VSTPluginProgram& operator[](int index) { return records[index]; }
  const VSTPluginProgram& operator[](int index) const { return records[index]; }
  VSTPluginProgram* data() { return records; }

  // Both return 1 when the chunk was taken and 0 when its size is not one we read.
  int readBank(const void* data, long size);
  int readProgram(const void* data, long size, int index);

 private:
  VSTPluginProgram records[kBankProgramCount];
};
static_assert(sizeof(VSTPluginProgramBank) == kBankChunkSize);
