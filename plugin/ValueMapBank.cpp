#include "plugin/ValueMapBank.h"

#include "plugin/SharedAccess.h"

namespace {

bool InRange(int program, int cell) {
  return program >= 0 && program < ValueMapBank::kPrograms && cell >= 0 && cell < ValueMapBank::kCells;
}

}  // namespace

ValueMapBank::ValueMapBank() : words_{}, rowCounts_{}, programCounts_{} {}

ValueMap ValueMapBank::Get(int program, int cell) const {
  if (!InRange(program, cell)) return ValueMap::Identity();
  return ValueMap::Unpack(SharedLoad(words_[program][cell / kControllerCount][cell % kControllerCount]));
}

bool ValueMapBank::IsMapped(int program, int cell) const {
  return InRange(program, cell) && SharedLoad(words_[program][cell / kControllerCount][cell % kControllerCount]) != 0;
}

// The word is exchanged, so the row's count follows what was really there before, even when
// two threads change the same route at once.
bool ValueMapBank::Set(int program, int cell, const ValueMap& map) {
  if (!InRange(program, cell) || !map.IsValid()) return false;
  const int input = cell / kControllerCount;
  const std::uint32_t word = map.Pack();
  const std::uint32_t old =
      std::atomic_ref<std::uint32_t>(words_[program][input][cell % kControllerCount]).exchange(word, std::memory_order_relaxed);
  std::atomic_ref<std::uint8_t> rowCount(rowCounts_[program][input]);
  std::atomic_ref<std::uint32_t> programCount(programCounts_[program]);
  if (old == 0 && word != 0) {
    rowCount.fetch_add(1, std::memory_order_relaxed);
    programCount.fetch_add(1, std::memory_order_relaxed);
  }
  if (old != 0 && word == 0) {
    rowCount.fetch_sub(1, std::memory_order_relaxed);
    programCount.fetch_sub(1, std::memory_order_relaxed);
  }
  edits_.fetch_add(1, std::memory_order_relaxed);
  return true;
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
    const std::uint32_t word = SharedLoad(words_[from][cell / kControllerCount][cell % kControllerCount]);
    if (word != SharedLoad(words_[to][cell / kControllerCount][cell % kControllerCount])) {
      Set(to, cell, ValueMap::Unpack(word));
    }
  }
  edits_.fetch_add(1, std::memory_order_relaxed);
}

int ValueMapBank::Count(int program) const {
  if (program < 0 || program >= kPrograms) return 0;
  return static_cast<int>(SharedLoad(programCounts_[program]));
}
