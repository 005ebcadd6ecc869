// The value maps of the ten programs and of the clipboard, beside the program records: the
// records stay the chunk's byte image, and a program without maps is exactly today's.
//
// A route's map is one byte, its table: 0 for none, a slot of a pool of value tables worked
// out when the map was set (an output value for every data byte, one code for "dropped";
// routes with the same map share one), or kWordTable, where the map is its packed 32-bit word (ValueMap::Pack):
// a switch map, whose side the audio thread tracks, or a map set while the pool was full.
// The byte is the route's one atomic truth, so the audio thread never sees a map half
// written, and a mapped copy costs it two loads (the byte, then the table's value).
//
// A table is filled before its slot is published, and a slot no route names any more is
// filled again only once the audio thread has ended a block after it was found unnamed
// (NoteBlockEnd): a block that read the old slot has finished with it. Setting a map takes
// the writers' lock; removing one (Clear, Reset, which hosts may call from the audio
// thread) is one store and takes none.
//
// A count of mapped routes per program lets a program without maps cost the audio thread
// one load per block; one per input row (a byte: a row has at most 128 routes) lets the
// writers and the chunks skip rows without maps. Nothing here allocates.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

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

  // A program's routes' tables and its rows' counts of mapped routes, side by side, so the
  // audio thread reaches both from one pointer a block.
  struct ProgramMaps {
    std::uint8_t tables[kControllerCount][kControllerCount];
    std::uint8_t rowCounts[kControllerCount];
  };

  // Whether any route of a program, or of its row `input`, has a map; for the audio thread, a
  // program's maps, null when it has none.
  bool ProgramHasMaps(int program) const { return SharedLoad(programCounts_[program]) != 0; }
  bool RowHasMaps(int program, int input) const { return RowHasMaps(programs_[program], input); }
  static bool RowHasMaps(const ProgramMaps& maps, int input) { return SharedLoad(maps.rowCounts[input]) != 0; }
  const ProgramMaps* MapsOf(int program) const { return ProgramHasMaps(program) ? &programs_[program] : nullptr; }
  // The route's table (kNoTable, a pool slot, or kWordTable), then the table's value for the
  // event's whole data byte: a map's output value for the byte's low seven bits, or
  // kDroppedValue. kNoTable's values are the bytes themselves (a route without a map
  // passes its byte unchanged, 0xFF included), kWordTable's all kDroppedValue: the routing
  // tells the three apart only when it reads kDroppedValue. The table's load orders the
  // table's values (and the word of a kWordTable route) before the reads that follow it.
  // The routing reads a row's tables and a data byte's column of every table once per
  // event (RowTables, ValueColumn), then LoadTable and LoadValue per route.
  static constexpr std::uint8_t kNoTable = 0;
  static constexpr std::uint8_t kWordTable = 255;
  static constexpr std::uint8_t kDroppedValue = 0xFF;
  static const std::uint8_t* RowTables(const ProgramMaps& maps, int input) { return maps.tables[input]; }
  const std::uint8_t* ValueColumn(int dataByte) const { return &tables_[dataByte]; }
  static unsigned LoadTable(const std::uint8_t* rowTables, int output) {
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(rowTables[output])).load(std::memory_order_seq_cst);
  }
  static unsigned LoadValue(const std::uint8_t* column, unsigned table) {
    return SharedLoad(column[static_cast<std::size_t>(table) * kTableSize]);
  }
  std::uint8_t Table(int program, int input, int output) const {
    return static_cast<std::uint8_t>(LoadTable(RowTables(programs_[program], input), output));
  }
  // A route by one number, program * kCells + cell, from its row's tables; its word.
  std::size_t RouteOf(const std::uint8_t* rowTables, int output) const {
    const auto offset = static_cast<std::size_t>(rowTables - reinterpret_cast<const std::uint8_t*>(programs_));
    return offset / sizeof(ProgramMaps) * kCells + offset % sizeof(ProgramMaps) + static_cast<std::size_t>(output);
  }
  std::uint32_t WordOf(std::size_t route) const { return SharedLoad((&words_[0][0][0])[route]); }
  // A kWordTable route's packed map.
  std::uint32_t Word(int program, int input, int output) const {
    return SharedLoad(words_[program][input][output]);
  }
  // Audio thread, at the end of a block that read tables (any block may), after its last read
  // of one. A slot no route names waits for the next call before it is filled again; while
  // none comes, new maps take the word path once every slot is taken.
  void NoteBlockEnd() {
    blocks_.store(blocks_.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
  }

 private:
  static constexpr int kTables = 254;  // slots 1 to 254; the byte's 0 and 255 say none and word

  std::uint8_t Publish(std::uint32_t word);
  void Sweep();

  ProgramMaps programs_[kPrograms];
  std::uint32_t words_[kPrograms][kControllerCount][kControllerCount];  // of kWordTable routes
  static constexpr std::size_t kTableSize = 256;  // one value for every data byte
  // kNoTable's, slots 1 to kTables one after the other, and kWordTable's.
  alignas(64) std::uint8_t tables_[(kWordTable + 1) * kTableSize];
  std::atomic<std::uint32_t> blocks_{0};
  // The writers' view of the pool, under writers_.
  enum class Slot : std::uint8_t { kFree, kLive, kUnnamed };
  Slot slotState_[kTables + 1] = {};
  std::uint32_t slotWord_[kTables + 1] = {};     // the map of a live or unnamed slot
  std::uint32_t unnamedSince_[kTables + 1] = {};  // the block count when it was found unnamed
  std::mutex writers_;
  std::uint32_t programCounts_[kPrograms];
  std::atomic<std::uint32_t> edits_{0};
  // Counts routes that stopped naming a pool slot, so a full pool is swept only when a
  // sweep could find something.
  std::atomic<std::uint32_t> unnamings_{0};
  std::uint32_t unnamingsAtSweep_ = 0;
};
