// In-process harness for the routing engine: a host callback that answers like a VST 2.4
// host and keeps what the plug-in sends, an editor that records its notifications, and
// helpers that build MIDI events and run blocks.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/SPluginEditor.h"
#include "plugin/VSTPlugin.h"

struct EngineHost {
  // While false the host only counts what it receives (and so never allocates).
  std::atomic<bool> record{true};
  std::atomic<long> sends{0};
  std::atomic<long> sentEvents{0};
  std::atomic<long> wantMidiRequests{0};
  std::mutex mutex;
  std::vector<std::vector<VstMidiEvent>> blocks;  // one entry per sendVstEventsToHost

  static EngineHost*& Current() {
    static EngineHost* current = nullptr;
    return current;
  }

  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    EngineHost* const host = Current();
    switch (opcode) {
      case audioMasterVersion: return 2400;
      case audioMasterWantMidi:
        if (host != nullptr) host->wantMidiRequests.fetch_add(1);
        return 1;
      case audioMasterProcessEvents:
        if (host != nullptr && ptr != nullptr) host->Receive(*static_cast<const VstEvents*>(ptr));
        return 1;
      default: return 0;
    }
  }

  void Receive(const VstEvents& events) {
    sends.fetch_add(1);
    sentEvents.fetch_add(events.numEvents);
    if (!record.load()) return;
    // The plug-in reuses its buffer: copy the events out, as a host does.
    std::vector<VstMidiEvent> block;
    VstEvent* const* const list = events.events;
    for (VstInt32 i = 0; i < events.numEvents; ++i) {
      VstMidiEvent event;
      std::memcpy(&event, list[i], sizeof event);
      block.push_back(event);
    }
    const std::lock_guard<std::mutex> lock(mutex);
    blocks.push_back(std::move(block));
  }

  EngineHost() { Current() = this; }
  ~EngineHost() { Current() = nullptr; }
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;
};

// The plug-in's editor with its notifications recorded: -1 for postUpdate(), the index for
// postUpdateIndexed(). Only the thread that drives the test may notify it.
class RecordingEditor : public SPluginEditor {
 public:
  RecordingEditor(AudioEffect* effect, SGlobals* globals, int& status) : SPluginEditor(effect, globals, status) {}
  void postUpdate() override { notifications.push_back(-1); }
  void postUpdateIndexed(VstInt32 index) override { notifications.push_back(index); }
  std::vector<int> notifications;
};

struct Midi {
  int status;
  int data1;
  int data2;
  int frame = 0;  // deltaFrames
};

inline VstMidiEvent MakeMidi(int status, int data1, int data2, VstInt32 deltaFrames = 0) {
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = 24;
  event.deltaFrames = deltaFrames;
  event.midiData[0] = static_cast<char>(status);
  event.midiData[1] = static_cast<char>(data1);
  event.midiData[2] = static_cast<char>(data2);
  return event;
}

inline Midi MidiOf(const VstMidiEvent& event) {
  return {static_cast<unsigned char>(event.midiData[0]), static_cast<unsigned char>(event.midiData[1]),
          static_cast<unsigned char>(event.midiData[2]), event.deltaFrames};
}

inline bool operator==(const Midi& a, const Midi& b) {
  return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2;
}

// The messages compare alone; where the timing matters too, compare the frames as well.
inline std::vector<int> FramesOf(const std::vector<Midi>& block) {
  std::vector<int> frames;
  for (const Midi& m : block) frames.push_back(m.frame);
  return frames;
}

inline std::ostream& operator<<(std::ostream& out, const Midi& m) {
  out << std::hex << "{0x" << m.status << ", " << std::dec << m.data1 << ", " << m.data2;
  if (m.frame != 0) out << " at frame " << m.frame;
  return out << "}";
}

// What the host has been told about every channel's notes: a note-on for a sounding note
// would double it (or cut it, when its old note-off follows), a note-off for a silent one
// ends nothing. A block handed to the host is in time order (JACK refuses an event earlier
// than the last). Check() names the first event that breaks either rule.
class NoteLedger {
 public:
  // Empty when every event is in order.
  std::string Check(const std::vector<Midi>& block) {
    for (std::size_t i = 1; i < block.size(); ++i) {
      if (block[i].frame < block[i - 1].frame) {
        return ::testing::PrintToString(block[i]) + " after " + ::testing::PrintToString(block[i - 1]);
      }
    }
    for (const Midi& m : block) {
      const int kind = m.status & 0xF0;
      if (kind != 0x80 && kind != 0x90) continue;
      bool& on = sounding[m.status & 0x0F][m.data1 & 0x7F];
      const bool noteOn = kind == 0x90 && (m.data2 & 0x7F) != 0;
      if (noteOn == on) return ::testing::PrintToString(m) + (on ? " while the note sounds" : " for a silent note");
      on = noteOn;
      ++events;
    }
    return {};
  }

  int Sounding() const {
    int count = 0;
    for (const auto& channel : sounding) {
      for (const bool on : channel) count += on ? 1 : 0;
    }
    return count;
  }

  long events = 0;

 private:
  bool sounding[16][128] = {};
};

// A host event list of any length, laid out as hosts lay it out.
class EventList {
 public:
  explicit EventList(std::vector<VstMidiEvent> midi) : events(std::move(midi)) {
    storage.resize(offsetof(VstEvents, events) + sizeof(VstEvent*) * (events.size() + 2));
    auto* const list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(events.size());
    list->reserved = 0;
    for (std::size_t i = 0; i < events.size(); ++i) Pointers()[i] = reinterpret_cast<VstEvent*>(&events[i]);
  }
  // The list points into this object's own buffers: moving keeps them, copying would not.
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;
  EventList(EventList&&) = default;
  EventList& operator=(EventList&&) = default;

  VstEvents* get() { return reinterpret_cast<VstEvents*>(storage.data()); }
  VstEvent** Pointers() { return get()->events; }

 private:
  std::vector<VstMidiEvent> events;
  std::vector<unsigned char> storage;
};

// One plug-in with its host, switched on and with the recording editor in place of its own.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = 0;
    plugin = std::make_unique<VSTPlugin>(&EngineHost::Callback, status);
    ASSERT_EQ(status, 0);
    SPluginEditor* const own = plugin->pluginEditor;
    editor = new RecordingEditor(plugin.get(), plugin->globals, status);
    plugin->pluginEditor = editor;
    plugin->setEditor(editor);
    delete own;
    plugin->resume();
  }

  // Opens the editor as far as the engine can tell, so that notifications are posted.
  void OpenEditor() { plugin->SetEditorClosed(false); }

  // Hands the events to the plug-in and runs one replacing block; returns what the host got.
  std::vector<Midi> Block(const std::vector<VstMidiEvent>& events = {}) {
    Queue(events);
    return RunBlock();
  }

  std::vector<Midi> Block(std::initializer_list<Midi> events) { return Block(Events(events)); }

  static std::vector<VstMidiEvent> Events(std::initializer_list<Midi> events) {
    std::vector<VstMidiEvent> out;
    for (const Midi& m : events) out.push_back(MakeMidi(m.status, m.data1, m.data2, m.frame));
    return out;
  }

  void Queue(const std::vector<VstMidiEvent>& events) {
    EventList list(events);
    plugin->processEvents(list.get());
  }

  std::vector<Midi> RunBlock() {
    float in[2][4] = {};
    float out[2][4] = {};
    float* inputs[2] = {in[0], in[1]};
    float* outputs[2] = {out[0], out[1]};
    const std::size_t before = host.blocks.size();
    plugin->processReplacing(inputs, outputs, 4);
    std::vector<Midi> sent;
    if (host.blocks.size() > before) {
      for (const VstMidiEvent& event : host.blocks.back()) sent.push_back(MidiOf(event));
    }
    lastRaw = host.blocks.size() > before ? host.blocks.back() : std::vector<VstMidiEvent>{};
    return sent;
  }

  void SetThru(bool on) { plugin->setParameter(2, on ? 1.0f : 0.0f); }
  void SetPresetChange(bool on) { plugin->setParameter(3, on ? 1.0f : 0.0f); }

  // Edits made in place, as the editor makes them, and noted as it notes them.
  void ClearRoutes(VSTPluginProgram& program) {
    std::memset(program.routes, 0, sizeof program.routes);
    std::memset(program.channelMasks, 0, sizeof program.channelMasks);
    plugin->routingEdits.Note();
  }
  void Route(VSTPluginProgram& program, int input, int output, std::uint16_t mask = 0) {
    program.routes[input][output / 32] |= 1u << (output % 32);
    program.channelMasks[input][output] = mask;
    plugin->routingEdits.Note();
  }

  EngineHost host;
  std::unique_ptr<VSTPlugin> plugin;
  RecordingEditor* editor = nullptr;  // owned by the plug-in
  std::vector<VstMidiEvent> lastRaw;
};
