// One program of the routing engine. Its byte image is the stored chunk format of one
// program, so the layout below is fixed byte for byte (little-endian, no header).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kControllerCount = 128;
inline constexpr int kProgramNameSize = 48;
inline constexpr int kNoCell = -1;

struct VSTPluginProgram {
  char name[kProgramNameSize];
  // Row r routes input controller r; output controller c is bit (c % 32) of word (c / 32).
  std::uint32_t routes[kControllerCount][4];
  std::uint8_t thru;
  std::uint8_t reserved1[9];
  std::uint8_t presetChange;
  std::uint8_t labels;
  std::uint8_t highlight;
  std::uint8_t reserved2[29];
  // Output channels of route [input][output]; bit k is channel k + 1, 0 means the incoming channel.
  std::uint16_t channelMasks[kControllerCount][kControllerCount];
  std::uint8_t reserved3[2];
  std::int32_t selectedCell;  // input * 128 + output, or -1
};

static_assert(sizeof(VSTPluginProgram) == 34912);
static_assert(offsetof(VSTPluginProgram, name) == 0);
static_assert(offsetof(VSTPluginProgram, routes) == 48);
static_assert(offsetof(VSTPluginProgram, thru) == 2096);
static_assert(offsetof(VSTPluginProgram, reserved1) == 2097);
static_assert(offsetof(VSTPluginProgram, presetChange) == 2106);
static_assert(offsetof(VSTPluginProgram, labels) == 2107);
static_assert(offsetof(VSTPluginProgram, highlight) == 2108);
static_assert(offsetof(VSTPluginProgram, reserved2) == 2109);
static_assert(offsetof(VSTPluginProgram, channelMasks) == 2138);
static_assert(offsetof(VSTPluginProgram, reserved3) == 34906);
static_assert(offsetof(VSTPluginProgram, selectedCell) == 34908);
