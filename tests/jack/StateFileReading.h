// Reads a state file as the tests check it: the ten programs and the current one.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "fxfile/PresetFile.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/support/EditorCells.h"

namespace velgate::testing {

// A failed read leaves currentProgram at -1 and programs empty, with the reason in error, so
// comparing currentProgram with an expected index fails even where a test skips ok.
struct SavedBank {
  bool ok = false;
  std::string error;
  int currentProgram = -1;
  std::vector<VSTPluginProgram> programs;
};

inline SavedBank ReadSavedBank(const std::string& path) {
  SavedBank bank;
  const PresetReadResult read = readPresetFile(path);
  if (!read.ok) {
    bank.error = read.error;
    return bank;
  }
  // Exact equality keeps the memcpy below within the ten elements; a longer chunk is refused as
  // well as a short one.
  if (read.preset.type != PresetType::BankChunk || read.preset.chunk.size() != 10 * sizeof(VSTPluginProgram)) {
    bank.error = "not a bank chunk of ten programs";
    return bank;
  }
  bank.programs.resize(10);
  std::memcpy(bank.programs.data(), read.preset.chunk.data(), read.preset.chunk.size());
  bank.currentProgram = read.preset.currentProgram;
  bank.ok = true;
  return bank;
}

}  // namespace velgate::testing
