// One instance of the LV2 plug-in: the same plug-in object the VST 2 entry point builds,
// driven through LV2 ports; run() routes through the engine's routing entry. The plug-in's
// host callback is this layer's own: it passes the editor's parameter changes and
// state-changed notices on to the UI.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <mutex>
#include <string>

#include "plugin/lv2/Lv2Ports.h"
#include "plugin/vst/aeffect.h"

class VSTPlugin;

struct Lv2Urids {
  LV2_URID atomSequence;
  LV2_URID atomChunk;
  LV2_URID atomInt;
  LV2_URID atomObject;
  LV2_URID midiEvent;
  LV2_URID stateChanged;
  LV2_URID statePackedBank;
  LV2_URID stateBank;
  LV2_URID stateProgram;
};

// One event of the output sequence as it lies in memory: time, atom header, the message
// padded to 8 bytes.
struct MidiAtomEvent {
  std::int64_t frames;
  std::uint32_t size;
  std::uint32_t type;
  unsigned char bytes[8];
};
static_assert(sizeof(MidiAtomEvent) == 24);

// What the editor told the host about a parameter, waiting for the UI's next idle call: a
// gesture's start and end (the host's touch), and changes in between.
struct Lv2Automation {
  enum Kind : int { Change, Grab, Release };
  Kind kind;
  VstInt32 index;
  float value;
};

class Lv2Router {
 public:
  static constexpr int kAutomationCapacity = 64;

  // Null, with the reason on stderr (and the message window the VST 2 build shows), when
  // the host lacks urid:map or the plug-in refuses this computer.
  static Lv2Router* Create(const char* bundlePath, const LV2_Feature* const* features);
  ~Lv2Router();
  Lv2Router(const Lv2Router&) = delete;
  Lv2Router& operator=(const Lv2Router&) = delete;

  void Connect(std::uint32_t port, void* data);
  // Instantiation, activation and a restored state each make the next run() take the
  // control ports' values as they are, acting on none of them: a value a host restores is
  // no new action, and the state it restored says what the switches are.
  void Activate();
  void Deactivate();
  void Run(std::uint32_t frames);

  VSTPlugin& Plugin() { return *plugin_; }
  // After a state restore (any thread).
  void Restored() { rebase_.store(true, std::memory_order_release); }
  const Lv2Urids& Urids() const { return urids_; }
  LV2_URID_Map* Map() const { return map_; }

  // What the editor told the host since the last call, oldest first, and whether an edit
  // changed the state; both are taken by the UI on its thread.
  int TakeAutomations(Lv2Automation (&out)[kAutomationCapacity]);
  bool TakeStateChanged() { return stateChanged_.exchange(false); }

  // The UI that holds the editor now: the plug-in has one editor, so a second UI of the same
  // instance takes it over and the first one leaves it alone. UI thread only.
  void SetActiveUi(const void* ui) { activeUi_ = ui; }
  bool IsActiveUi(const void* ui) const { return activeUi_ == ui; }

  // Set by the UI while it lives: asked when the editor sizes its window.
  using ResizeFunction = bool (*)(void* ui, int width, int height);
  void SetResize(ResizeFunction function, void* ui) {
    resize_ = function;
    resizeUi_ = ui;
  }

  static VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt);

 private:
  Lv2Router(LV2_URID_Map* map, const char* bundlePath);
  VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  // The control ports, at a block's start: the host's changes become the plug-in's, and
  // the report ports show the switches of the current program.
  void ApplyControls();
  void ReportSwitches();

  VSTPlugin* plugin_ = nullptr;
  LV2_URID_Map* map_;
  Lv2Urids urids_{};
  std::string bundlePath_;

  const LV2_Atom_Sequence* midiIn_ = nullptr;
  LV2_Atom_Sequence* midiOut_ = nullptr;
  const float* controls_[kParameterPorts] = {};
  float* reports_[kReportPorts] = {};
  // The control values last seen, so a port acts only when it changes; taken as they are
  // by the first run() after a rebase.
  float applied_[kParameterPorts] = {};
  std::atomic<bool> rebase_{true};
  // An edit since the last block, which run() says on the output: Ardour marks its session
  // modified from a plug-in's output, not from what the UI sends. Beside what every run()
  // reads, on the same cache line.
  std::atomic<bool> stateChangedForOutput_{false};

  std::mutex automationLock_;  // the editor's callbacks: the UI's or the toolkit's idle thread
  Lv2Automation automations_[kAutomationCapacity];
  int automationCount_ = 0;
  std::atomic<bool> stateChanged_{false};  // the same news for the UI
  ResizeFunction resize_ = nullptr;
  void* resizeUi_ = nullptr;
  const void* activeUi_ = nullptr;
};
