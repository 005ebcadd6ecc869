// The factory presets: the one table from which the build writes them as LV2 presets in the
// bundle (presets.ttl, listed in manifest.ttl) and as .fxp and .fxb files for VST 2 hosts
// and velgate-router-jack --preset. Each is a bank: its programs, then program 0 current.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/VSTPluginProgram.h"

// A route of the preset's programs, over the routing they start from.
struct FactoryRoute {
  std::uint8_t in;
  std::uint8_t out;
  std::uint16_t channels;  // bit k is channel k + 1; 0 means the channel the message came in on
  bool on = true;          // false: the route is removed
};

struct FactoryPreset {
  const char* stem;         // the files' names and the end of the LV2 preset's URI
  const char* label;        // what hosts list in their preset menus
  const char* programName;  // of the programs the preset sets (at most 47 characters)
  bool everyProgram;        // all ten programs, or program 0 alone (the rest as a new instance has them)
  bool identity;            // the programs start from every controller to itself, or from no route
  std::uint16_t startChannels;  // the channels of the routes they start from
  bool thru;
  bool presetChange;  // kept in every program, as the engine keeps it
  std::vector<FactoryRoute> routes;
};

inline const std::vector<FactoryPreset>& FactoryPresets() {
  static const std::vector<FactoryPreset> presets = {
      {"mod-wheel-to-expression", "Mod wheel to expression", "Mod wheel to expression", false, true, 0, true, false,
       {{1, 1, 0, false}, {1, 11, 0}}},
      {"one-fader-box-two-synths", "One fader box to two synths on channels 1 and 2",
       "Fader box to channels 1 and 2", false, true, 0x0003, true, false, {}},
      {"all-controllers-to-channel-1", "All controllers to channel 1", "All controllers to channel 1", false, true,
       0x0001, true, false, {}},
      {"blank-bank", "Blank bank, Thru and Program Change on", "Blank", true, false, 0, true, true, {}},
  };
  return presets;
}

// The preset's ten programs, byte for byte as the plug-in's bank chunk holds them.
std::vector<VSTPluginProgram> FactoryBank(const FactoryPreset& preset);
