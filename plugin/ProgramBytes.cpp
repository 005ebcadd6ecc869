/*
 * Moves a byte range between a shared program record and a plain image, or between two shared
 * records, one element at a time. The three public functions share one walk: ForEachElement cuts
 * the range into elements by the region table and hands each width and offset to a callback, which
 * takes the bytes through a small local buffer. Atomicity ends at the element, so a reader can
 * meet a half-copied range.
 */
#include "plugin/ProgramBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "plugin/SharedAccess.h"

namespace {

struct Region {
  std::size_t begin;
  std::size_t end;
  std::size_t width;  // element width in bytes
};

// Each region begins where the one before it ends, so from name to the record's end no byte is
// skipped or visited twice. A field added or moved in the record has to keep these bounds and
// widths true.
constexpr Region kRegions[] = {
    {offsetof(VSTPluginProgram, name), offsetof(VSTPluginProgram, routes), 1},
    {offsetof(VSTPluginProgram, routes), offsetof(VSTPluginProgram, thru), 4},
    {offsetof(VSTPluginProgram, thru), offsetof(VSTPluginProgram, channelMasks), 1},
    {offsetof(VSTPluginProgram, channelMasks), offsetof(VSTPluginProgram, reserved3), 2},
    {offsetof(VSTPluginProgram, reserved3), offsetof(VSTPluginProgram, selectedCell), 1},
    {offsetof(VSTPluginProgram, selectedCell), sizeof(VSTPluginProgram), 4},
};

template <typename T>
T& ElementAt(VSTPluginProgram& program, std::size_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(&program) + offset);
}

template <typename T>
const T& ElementAt(const VSTPluginProgram& program, std::size_t offset) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(&program) + offset);
}

// Merges bytes [from, to) of `source` (the element's bytes) into the shared element at `offset`.
template <typename T>
void StoreElement(VSTPluginProgram& program, const unsigned char* source, std::size_t offset, std::size_t from,
                  std::size_t to) {
  T& element = ElementAt<T>(program, offset);
  const std::size_t lo = std::max(offset, from) - offset;
  const std::size_t hi = std::min(offset + sizeof(T), to) - offset;
  // An element wholly in range is overwritten without being read; one cut by the range keeps its
  // other bytes. With a 4-byte element at 100 and a range from 102 to 200, lo is 2 and hi is 4, so
  // bytes 0 and 1 keep their old values.
  T value = lo == 0 && hi == sizeof(T) ? T{} : SharedLoad(element);
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  std::memcpy(bytes + lo, source + lo, hi - lo);
  std::memcpy(&value, bytes, sizeof(T));
  SharedStore(element, value);
}

// Reads the shared element at `offset` into `target` (the element's bytes).
template <typename T>
void LoadElement(const VSTPluginProgram& program, unsigned char* target, std::size_t offset) {
  const T value = SharedLoad(ElementAt<T>(program, offset));
  std::memcpy(target, &value, sizeof(T));
}

void LoadAny(const VSTPluginProgram& program, unsigned char* target, std::size_t width, std::size_t offset) {
  switch (width) {
    case 1: LoadElement<std::uint8_t>(program, target, offset); break;
    case 2: LoadElement<std::uint16_t>(program, target, offset); break;
    default: LoadElement<std::uint32_t>(program, target, offset); break;
  }
}

void StoreAny(VSTPluginProgram& program, const unsigned char* source, std::size_t width, std::size_t offset,
              std::size_t from, std::size_t to) {
  switch (width) {
    case 1: StoreElement<std::uint8_t>(program, source, offset, from, to); break;
    case 2: StoreElement<std::uint16_t>(program, source, offset, from, to); break;
    default: StoreElement<std::uint32_t>(program, source, offset, from, to); break;
  }
}

// Calls visit(width, elementOffset) for every element that overlaps [from, to).
template <typename Visit>
void ForEachElement(std::size_t from, std::size_t to, Visit visit) {
  to = std::min(to, sizeof(VSTPluginProgram));
  for (const Region& region : kRegions) {
    const std::size_t lo = std::max(region.begin, from);
    const std::size_t hi = std::min(region.end, to);
    if (lo >= hi) continue;
    // Rounds down to the start of the element holding lo, counted from the region's begin: with
    // 4-byte elements from 128 on, lo 134 gives 128 + 6 / 4 * 4 = 132.
    const std::size_t first = region.begin + (lo - region.begin) / region.width * region.width;
    for (std::size_t offset = first; offset < hi; offset += region.width) visit(region.width, offset);
  }
}

}  // namespace

void StoreProgramBytes(VSTPluginProgram& program, const unsigned char* image, std::size_t from, std::size_t to) {
  ForEachElement(from, to, [&](std::size_t width, std::size_t offset) {
    // The image may end inside the element: copy only the bytes that lie in range.
    unsigned char element[4] = {};
    const std::size_t lo = std::max(offset, from);
    const std::size_t hi = std::min(offset + width, to);
    std::memcpy(element + (lo - offset), image + lo, hi - lo);
    // The zeros around the copied bytes never reach the record: the store gets the same range and
    // merges just the bytes inside it.
    StoreAny(program, element, width, offset, from, to);
  });
}

void LoadProgramBytes(const VSTPluginProgram& program, unsigned char* image, std::size_t from, std::size_t to) {
  ForEachElement(from, to, [&](std::size_t width, std::size_t offset) {
    unsigned char element[4];
    // The element is loaded whole even where the range cuts it, then trimmed, so image bytes
    // outside the range stay untouched.
    LoadAny(program, element, width, offset);
    const std::size_t lo = std::max(offset, from);
    const std::size_t hi = std::min(offset + width, to);
    std::memcpy(image + lo, element + (lo - offset), hi - lo);
  });
}

void CopyProgramBytes(VSTPluginProgram& to, const VSTPluginProgram& from, std::size_t begin, std::size_t end) {
  ForEachElement(begin, end, [&](std::size_t width, std::size_t offset) {
    unsigned char element[4];
    LoadAny(from, element, width, offset);
    // The buffer holds the full source element; begin and end make the store keep the target's
    // bytes outside the range.
    StoreAny(to, element, width, offset, begin, end);
  });
}
