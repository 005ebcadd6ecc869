#include "plugin/ValueMapBank.h"

#include "plugin/SharedAccess.h"
#include "plugin/ValueMapTransfer.h"

namespace {

bool InRange(int program, int cell) {
  return program >= 0 && program < ValueMapBank::kPrograms && cell >= 0 && cell < ValueMapBank::kCells;
}

}  // namespace

ValueMapBank::ValueMapBank() : programs_{}, words_{}, tables_{}, programCounts_{} {
  for (std::size_t byte = 0; byte < kTableSize; ++byte) {
    tables_[kNoTable * kTableSize + byte] = static_cast<std::uint8_t>(byte);
    // A value read through kWordTable says "not here": the routing then takes the word.
    tables_[kWordTable * kTableSize + byte] = kDroppedValue;
  }
}

ValueMap ValueMapBank::Get(int program, int cell) const {
  if (!InRange(program, cell)) return ValueMap::Identity();
  const int input = cell / kControllerCount;
  const int output = cell % kControllerCount;
  // A slot is filled again only once no route names it, so a word read while the route still
  // names the same slot afterwards is that route's map; otherwise another thread changed the
  // route between the two loads, and the route is read again.
  for (;;) {
    const std::uint8_t table = Table(program, input, output);
    if (table == kNoTable) return ValueMap::Identity();
    // Acquiring a slot's word pairs with Publish's release: the route read again below is
    // then no older than the one that stopped naming the slot before it was filled again.
    const std::uint32_t word =
        table == kWordTable
            ? Word(program, input, output)
            : std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(slotWord_[table])).load(std::memory_order_acquire);
    if (Table(program, input, output) == table) return ValueMap::Unpack(word);
  }
}

bool ValueMapBank::IsMapped(int program, int cell) const {
  return InRange(program, cell) && Table(program, cell / kControllerCount, cell % kControllerCount) != kNoTable;
}

// The route's byte is exchanged, so the row's count follows what was really there before,
// even when two threads change the same route at once.
bool ValueMapBank::Set(int program, int cell, const ValueMap& map) {
  if (!InRange(program, cell) || !map.IsValid()) return false;
  const int input = cell / kControllerCount;
  const int output = cell % kControllerCount;
  const std::uint32_t word = map.Pack();
  std::atomic_ref<std::uint8_t> route(programs_[program].tables[input][output]);
  std::uint8_t table = kNoTable;
  std::uint8_t old = kNoTable;
  if (word == 0) {
    old = route.exchange(kNoTable, std::memory_order_seq_cst);
  } else {
    const std::lock_guard<std::mutex> lock(writers_);
    table = Publish(word);
    // A word route's word is in place before the byte names it.
    if (table == kWordTable) SharedStore(words_[program][input][output], word);
    old = route.exchange(table, std::memory_order_seq_cst);
  }
  if (old != kNoTable && old != kWordTable && old != table) unnamings_.fetch_add(1, std::memory_order_relaxed);
  std::atomic_ref<std::uint8_t> rowCount(programs_[program].rowCounts[input]);
  std::atomic_ref<std::uint32_t> programCount(programCounts_[program]);
  if (old == kNoTable && table != kNoTable) {
    rowCount.fetch_add(1, std::memory_order_relaxed);
    programCount.fetch_add(1, std::memory_order_relaxed);
  }
  if (old != kNoTable && table == kNoTable) {
    rowCount.fetch_sub(1, std::memory_order_relaxed);
    programCount.fetch_sub(1, std::memory_order_relaxed);
  }
  edits_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// The slot of a table of `word` (an existing one, or one filled now), or kWordTable for a
// switch map or when no slot can be had. Under writers_.
std::uint8_t ValueMapBank::Publish(std::uint32_t word) {
  if (ValueMap::IsSwitchWord(word)) return kWordTable;
  for (int slot = 1; slot <= kTables; ++slot) {
    // An unnamed slot still holds its values: naming it again needs no wait.
    if (slotState_[slot] != Slot::kFree && SharedLoad(slotWord_[slot]) == word) {
      slotState_[slot] = Slot::kLive;
      return static_cast<std::uint8_t>(slot);
    }
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::uint32_t blocks = blocks_.load(std::memory_order_seq_cst);
    for (int slot = 1; slot <= kTables; ++slot) {
      const bool reusable = slotState_[slot] == Slot::kFree ||
                            (slotState_[slot] == Slot::kUnnamed && unnamedSince_[slot] != blocks);
      if (!reusable) continue;
      const ValueMap map = ValueMap::Unpack(word);
      // A data byte with its top bit set is mapped by its low seven bits.
      for (std::size_t byte = 0; byte < kTableSize; ++byte) {
        const int out = ApplyUnpackedValueMap(map, static_cast<int>(byte & 0x7F));
        SharedStore(tables_[static_cast<std::size_t>(slot) * kTableSize + byte],
                    out == ValueMap::kNoValue ? kDroppedValue : static_cast<std::uint8_t>(out));
      }
      // A reader that sees the new word also sees the route that stopped naming the slot.
      std::atomic_ref<std::uint32_t>(slotWord_[slot]).store(word, std::memory_order_release);
      slotState_[slot] = Slot::kLive;
      return static_cast<std::uint8_t>(slot);
    }
    if (unnamings_.load(std::memory_order_relaxed) == unnamingsAtSweep_) break;
    Sweep();
  }
  return kWordTable;
}

// Finds the live slots no route names. A block that began before a route stopped naming
// one may still read it; one that begins after the count read below reads the new byte
// (the bytes' stores, these loads and the count are sequentially consistent), so the slot
// is filled again only once the count has moved on. Under writers_.
void ValueMapBank::Sweep() {
  unnamingsAtSweep_ = unnamings_.load(std::memory_order_relaxed);
  bool named[kTables + 1] = {};
  for (int program = 0; program < kPrograms; ++program) {
    for (int input = 0; input < kControllerCount; ++input) {
      if (!RowHasMaps(program, input)) continue;
      for (int output = 0; output < kControllerCount; ++output) {
        const std::uint8_t table = Table(program, input, output);
        if (table != kNoTable && table != kWordTable) named[table] = true;
      }
    }
  }
  const std::uint32_t blocks = blocks_.load(std::memory_order_seq_cst);
  for (int slot = 1; slot <= kTables; ++slot) {
    if (slotState_[slot] == Slot::kLive && !named[slot]) {
      slotState_[slot] = Slot::kUnnamed;
      unnamedSince_[slot] = blocks;
    }
  }
}

void ValueMapBank::RemoveAll(int program) {
  if (program < 0 || program >= kPrograms) return;
  for (int cell = 0; cell < kCells; ++cell) {
    if (IsMapped(program, cell)) Remove(program, cell);
  }
  edits_.fetch_add(1, std::memory_order_relaxed);
}

void ValueMapBank::CopyProgram(int to, int from) {
  if (to < 0 || to >= kPrograms || from < 0 || from >= kPrograms || to == from) return;
  for (int cell = 0; cell < kCells; ++cell) {
    const ValueMap map = Get(from, cell);
    if (!(map == Get(to, cell))) Set(to, cell, map);
  }
  edits_.fetch_add(1, std::memory_order_relaxed);
}

int ValueMapBank::Count(int program) const {
  if (program < 0 || program >= kPrograms) return 0;
  return static_cast<int>(SharedLoad(programCounts_[program]));
}
