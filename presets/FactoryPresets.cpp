/*
 * Expands a preset into its ten program records, each starting from identity routing or from none,
 * with the preset's own routes then laid over it.
 */
#include "presets/FactoryPresets.h"

#include <cstdio>
#include <cstring>

std::vector<VSTPluginProgram> FactoryBank(const FactoryPreset& preset) {
  std::vector<VSTPluginProgram> bank(10);
  for (int p = 0; p < 10; ++p) {
    VSTPluginProgram& program = bank[static_cast<std::size_t>(p)];
    // Clears the bytes after the name's end as well, so the bank, later copied out as raw memory,
    // comes out the same on each run.
    std::memset(&program, 0, sizeof program);
    program.selectedCell = kNoCell;
    const bool set = preset.everyProgram || p == 0;
    // A program the preset leaves is what a new instance has: its name, every controller to
    // itself, everything off.
    if (!set) {
      std::snprintf(program.name, sizeof program.name, "%02d - empty preset", p + 1);
      for (int r = 0; r < kControllerCount; ++r) program.routes[r][r / 32] = 1u << (r % 32);
      program.presetChange = preset.presetChange ? 1 : 0;
      continue;
    }
    if (preset.everyProgram) {
      std::snprintf(program.name, sizeof program.name, "%02d - %s", p + 1, preset.programName);
    } else {
      std::snprintf(program.name, sizeof program.name, "%s", preset.programName);
    }
    for (int r = 0; r < kControllerCount && preset.identity; ++r) {
      program.routes[r][r / 32] = 1u << (r % 32);
      program.channelMasks[r][r] = preset.startChannels;
    }
    for (const FactoryRoute& route : preset.routes) {
      // Output 74 is bit 10 of word 2. Routes apply in list order, so a later entry for the same
      // pair wins; a removed route also loses the start channels.
      std::uint32_t& word = program.routes[route.in][route.out / 32];
      const std::uint32_t bit = 1u << (route.out % 32);
      word = route.on ? word | bit : word & ~bit;
      program.channelMasks[route.in][route.out] = route.on ? route.channels : 0;
    }
    program.thru = preset.thru ? 1 : 0;
    program.presetChange = preset.presetChange ? 1 : 0;
  }
  return bank;
}
