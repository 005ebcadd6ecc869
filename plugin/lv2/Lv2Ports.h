// The LV2 plug-in's ports, in index order: the one list the code and the Turtle description
// share (the Turtle is written from it at build time, see WriteTurtle.cpp).
#pragma once

#include <cstdint>

inline constexpr char kLv2PluginUri[] = "https://velgate-router.org/plugins/router";
inline constexpr char kLv2UiUri[] = "https://velgate-router.org/plugins/router#ui";
// The state's keys: the bank chunk's bytes compressed (what this build saves), the bank
// chunk's bytes as they are (what earlier builds saved, still read), and the current
// program's index.
inline constexpr char kLv2StatePackedBankUri[] = "https://velgate-router.org/plugins/router#packedBank";
inline constexpr char kLv2StateBankUri[] = "https://velgate-router.org/plugins/router#bank";
inline constexpr char kLv2StateProgramUri[] = "https://velgate-router.org/plugins/router#program";
// A factory preset's URI: this, then its stem (presets/FactoryPresets.h).
inline constexpr char kLv2FactoryPresetPrefix[] = "https://velgate-router.org/plugins/router#preset-";

enum Lv2Port : std::uint32_t {
  kPortMidiIn = 0,
  kPortMidiOut = 1,
  kPortFirstParameter = 2,  // host parameter i is port kPortFirstParameter + i
  kPortFirstReport = 8,     // the switch of host parameter kFirstReportedParameter + i
  kPortCount = 12,
};

inline constexpr int kParameterPorts = kPortFirstReport - kPortFirstParameter;
inline constexpr int kReportPorts = kPortCount - kPortFirstReport;
// Host parameters 0 and 1, the two actions; 2 to 5 are the switches.
inline constexpr int kParameterReset = 0;
inline constexpr int kParameterClear = 1;
inline constexpr int kFirstReportedParameter = 2;

// Trigger and Toggle are the host's inputs; Report an output that shows the switch as the
// current program has it (a Program Change or a restored state can change it, and a plug-in
// cannot move a host's input control).
enum class Lv2PortKind { MidiIn, MidiOut, Trigger, Toggle, Report };

struct Lv2PortInfo {
  const char* symbol;
  const char* name;
  Lv2PortKind kind;
};

// The six input control ports carry the VST 2 build's host parameters in the same order;
// the four outputs after them (added later, so earlier sessions' port indexes stay) show the
// four switches.
inline constexpr Lv2PortInfo kLv2Ports[kPortCount] = {
    {"midi_in", "MIDI In", Lv2PortKind::MidiIn},
    {"midi_out", "MIDI Out", Lv2PortKind::MidiOut},
    {"reset", "AC: Reset", Lv2PortKind::Trigger},
    {"clear", "AC: Clear", Lv2PortKind::Trigger},
    {"thru", "OP: Thru", Lv2PortKind::Toggle},
    {"preset_change", "OP: Presetchange", Lv2PortKind::Toggle},
    {"labels", "OP: Labels", Lv2PortKind::Toggle},
    {"highlight", "OP: Highlight", Lv2PortKind::Toggle},
    {"thru_now", "Thru now", Lv2PortKind::Report},
    {"preset_change_now", "Presetchange now", Lv2PortKind::Report},
    {"labels_now", "Labels now", Lv2PortKind::Report},
    {"highlight_now", "Highlight now", Lv2PortKind::Report},
};
