// The LV2 plug-in's ports, in index order: the one list the code and the Turtle description
// share (the Turtle is written from it at build time, see WriteTurtle.cpp).
#pragma once

#include <cstdint>

inline constexpr char kLv2PluginUri[] = "https://velgate-router.org/plugins/router";
inline constexpr char kLv2UiUri[] = "https://velgate-router.org/plugins/router#ui";
// The state's keys: the bank chunk's bytes, exactly as the VST 2 build saves them, and the
// current program's index.
inline constexpr char kLv2StateBankUri[] = "https://velgate-router.org/plugins/router#bank";
inline constexpr char kLv2StateProgramUri[] = "https://velgate-router.org/plugins/router#program";

enum Lv2Port : std::uint32_t {
  kPortMidiIn = 0,
  kPortMidiOut = 1,
  kPortFirstParameter = 2,  // host parameter i is port kPortFirstParameter + i
  kPortCount = 8,
};

inline constexpr int kParameterPorts = kPortCount - kPortFirstParameter;

enum class Lv2PortKind { MidiIn, MidiOut, Trigger, Toggle };

struct Lv2PortInfo {
  const char* symbol;
  const char* name;
  Lv2PortKind kind;
};

// The six control ports carry the VST 2 build's host parameters in the same order.
inline constexpr Lv2PortInfo kLv2Ports[kPortCount] = {
    {"midi_in", "MIDI In", Lv2PortKind::MidiIn},
    {"midi_out", "MIDI Out", Lv2PortKind::MidiOut},
    {"reset", "AC: Reset", Lv2PortKind::Trigger},
    {"clear", "AC: Clear", Lv2PortKind::Trigger},
    {"thru", "OP: Thru", Lv2PortKind::Toggle},
    {"preset_change", "OP: Presetchange", Lv2PortKind::Toggle},
    {"labels", "OP: Labels", Lv2PortKind::Toggle},
    {"highlight", "OP: Highlight", Lv2PortKind::Toggle},
};
