// The value maps of the ten programs and of the clipboard, beside the program records: the
// records stay the chunk's byte image, and a program without maps is exactly today's.
//
// One packed 32-bit word per route (ValueMap::Pack, 0 for none), read and written with
// atomic accesses, so the audio thread reads maps as it reads routes, without a lock, and
// never sees one half written. A count of mapped routes per program lets a program without
// maps cost the audio thread one load per block, and one per input row (a byte: a row has
// at most 128 routes) a row without maps one load per event. Nothing here allocates.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin/SharedAccess.h"
#include "plugin/ValueMap.h"
#include "plugin/VSTPluginProgram.h"
#include "plugin/VSTPluginProgramBank.h"

class ValueMapBank {
 public:
  // The clipboard's maps are program 10.
  static constexpr int kClipboard = kBankProgramCount;
  static constexpr int kPrograms = kBankProgramCount + 1;
  static constexpr int kCells = kControllerCount * kControllerCount;

  ValueMapBank();

  // The map of route `cell` (input * 128 + output) of a program; the identity map when it
  // has none (or the program or cell is out of range).
  ValueMap Get(int program, int cell) const;
  bool IsMapped(int program, int cell) const;

  // Stores one map as one atomic word: the audio thread uses the old map or the new one.
  // An identity map removes the map. False, and nothing changed, for an invalid map or an
  // out-of-range program or cell.
  bool Set(int program, int cell, const ValueMap& map);
  void Remove(int program, int cell) { Set(program, cell, ValueMap::Identity()); }
  void RemoveAll(int program);
  void CopyProgram(int to, int from);

  // Number of mapped routes of a program (routed or not).
  int Count(int program) const;

  // Counts every change of any map (Set, RemoveAll, CopyProgram) and every program switch
  // (NoteProgramSwitch): the audio thread forgets the switch routes' sides when it moves on.
  std::uint32_t Edits() const { return edits_.load(std::memory_order_relaxed); }
  void NoteProgramSwitch() { edits_.fetch_add(1, std::memory_order_relaxed); }

  // Audio thread: whether any route of a program, or of its row `input`, has a map, and a
  // route's packed map.
  bool ProgramHasMaps(int program) const { return SharedLoad(programCounts_[program]) != 0; }
  bool RowHasMaps(int program, int input) const {
    return SharedLoad(rowCounts_[program][input]) != 0;
  }
  std::uint32_t Word(int program, int input, int output) const {
    return SharedLoad(words_[program][input][output]);
  }

 private:
  std::uint32_t words_[kPrograms][kControllerCount][kControllerCount];
  std::uint8_t rowCounts_[kPrograms][kControllerCount];
  std::uint32_t programCounts_[kPrograms];
  std::atomic<std::uint32_t> edits_{0};
};
