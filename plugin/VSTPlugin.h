// The routing engine's effect object: ten programs, the clipboard, the held-note table,
// the event queues and the block handed to the host. Everything lives inline; nothing is
// allocated after construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/EngineActivity.h"
#include "plugin/MidiEventQueue.h"
#include "plugin/MidiInput.h"
#include "plugin/RoutePlan.h"
#include "plugin/SPlugin.h"
#include "plugin/SwitchSides.h"
#include "plugin/ValueMapCache.h"
#include "plugin/ValueMapBank.h"
#include "plugin/VSTPluginProgramBank.h"

struct RowMaps;  // plugin/ValueMapRouting.h

struct HeldNote {
  VstInt32 channel;  // -1 when free
  VstInt32 note;     // -1 when free
};

class VSTPlugin : public SPlugin {
 public:
  static constexpr int kHeldNoteCapacity = 256;
  static constexpr int kRefreshSignal = 7;
  // A host list claiming more events than this is not a real block: it is ignored whole.
  static constexpr VstInt32 kMaxListedEvents = 1 << 16;

  VSTPlugin(audioMasterCallback audioMaster, int& status);
  ~VSTPlugin() override;

  // Real-time path.
  VstInt32 processEvents(VstEvents* events) override;
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  // The format-free routing entry, for formats that hand the engine their own events: one
  // block of `in` (a source of MidiInput, in time order) routed through the current program
  // straight into `out`, and the release of held notes advanced. Only complete, well-formed
  // messages are routed; the rest are dropped. Returns the number of input events dropped
  // (malformed, or beyond kBlockCapacity). Defined in plugin/RouteBlock.h, with the
  // shapes of a source and a sink.
  template <class Source, class Sink>
  [[gnu::always_inline]] inline int RouteBlock(Source& in, Sink& out);
  // The most events a block takes in, and the most it hands out.
  static constexpr int kBlockCapacity = MidiEventQueue::kCapacity;
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 size) override;

  // Parameters and programs.
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void getParameterName(VstInt32 index, char* text) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterLabel(VstInt32 index, char* text) override;
  void setProgram(VstInt32 index) override;
  void setProgramName(char* text) override;
  void getProgramName(char* text) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  void copySelProgram();
  void pasteSelProgram();

  // State chunks.
  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

  // The byte of a program that holds switch `index` (host parameters 2 to 5: Thru,
  // Presetchange, Labels, Highlight); Highlight's for any other index.
  static std::uint8_t& SwitchOf(VSTPluginProgram& program, VstInt32 index) {
    switch (index) {
      case 2: return program.thru;
      case 3: return program.presetChange;
      case 4: return program.labels;
      default: return program.highlight;
    }
  }
  VSTPluginProgram& CurrentProgram() { return programs[curProgram.load(std::memory_order_relaxed)]; }
  int CurrentProgramIndex() const { return curProgram.load(std::memory_order_relaxed); }
  VSTPluginProgram& Program(int index) { return programs[index]; }

  // The bank; chunks are read into this memory in place.
  VSTPluginProgramBank programs;
  VSTPluginProgram clipboard;
  std::atomic<bool> clipboardValid{false};
  std::atomic<bool> releaseIssued{false};
  std::atomic<bool> releaseRequested{false};
  HeldNote heldNotes[kHeldNoteCapacity];
  VstInt32 heldNoteCount = 0;
  // The pedal-type controllers (sustain, portamento, sostenuto, soft, legato, hold 2) that
  // went out pressed (a value of 64 or more) and not yet released: bit k of entry c - 64 is
  // output controller c on channel k + 1. A release of the held notes lets them up too.
  static constexpr int kFirstPedal = 64;
  static constexpr int kPedalCount = 6;
  std::uint16_t pedalsDown[kPedalCount] = {};
  // Those down when the pending release was asked for, where that was noted (audio thread).
  std::uint16_t pedalsAtRequest[kPedalCount] = {};
  bool pedalsNoted = false;
  quil::threading::SMutexID releaseLock;
  std::atomic<bool> resetLatch{false};
  std::atomic<bool> clearLatch{false};
  // The lists handed to the host, filled once: one points into hostEventStore, the other
  // into outQueue from its first slot.
  VstEventList<MidiEventQueue::kCapacity> hostEvents;
  VstEventList<MidiEventQueue::kCapacity> queueEvents;
  VstMidiEvent hostEventStore[MidiEventQueue::kCapacity];
  MidiEventQueue inQueue;
  // Whether inQueue's events are known to be in time order, so the block need not check:
  // whoever appends to inQueue keeps it, clearing it on an event earlier than the last.
  bool inQueueInOrder = true;
  MidiEventQueue outQueue;
  MidiEventQueue releaseQueue;

  // Value maps, one per route of every program, beside the bank (plugin/ValueMapBank.h).
  // The editor and the host change the current program's maps through these, each call one
  // edit (tell the host as for any other edit; setParameter(7, 0) refreshes the editor).
  // Cells are input * 128 + output; a cell out of range has the identity map and takes no
  // change. Copy and paste carry a program's maps with its routes, Clear and Reset remove
  // them, and the chunks store them after the records (plugin/ValueMapSection.h). The
  // matrix removes a route's map when it connects or disconnects the route, as it resets
  // the route's channel mask.
  ValueMap RouteMap(int cell) const { return valueMaps.Get(CurrentProgramIndex(), cell); }
  bool IsRouteMapped(int cell) const { return valueMaps.IsMapped(CurrentProgramIndex(), cell); }
  bool SetRouteMap(int cell, const ValueMap& map) { return valueMaps.Set(CurrentProgramIndex(), cell, map); }
  void StraightenRouteMap(int cell) { SetRouteMap(cell, RouteMap(cell).Straightened()); }
  void InvertRouteMap(int cell) { SetRouteMap(cell, RouteMap(cell).Inverted()); }
  void ResetRouteMap(int cell) { SetRouteMap(cell, ValueMap::Identity()); }
  ValueMapBank valueMaps;

  // What arrived and what was sent, for an open editor to show; stored only while it
  // watches (plugin/EngineActivity.h).
  EngineActivity activity;

  // Whoever changes a program's routes or channel masks in place (the editor, a test) notes
  // it here afterwards, so that the next block routes by the change (plugin/RoutePlan.h).
  // The engine's own changes (chunks, Reset and Clear, paste) note themselves.
  RoutingEdits routingEdits;

 protected:
  void midiInProcess();
  void midiPostProcess();
  void edit();

 private:
  // Sets the program's routes to the identity routing (every controller to its own number)
  // or clears them; clears every channel mask and the selected cell either way.
  static void StoreRouting(VSTPluginProgram& program, bool identity);
  void NotifyEditor();
  void NotifyEditorIndexed(VstInt32 index);

  // Routes one block's events from `in` into `out`, and the note-offs of a release after
  // them: at the end for a sink ordered afterwards (outQueue), or after the results of frame
  // 0 for a sink that takes events in time order. Returns whether a release was moved. The
  // helpers below are inlined into it, where a sink's positions stay in registers.
  template <class Source, class Sink>
  [[gnu::always_inline]] inline bool RouteEvents(Source& in, Sink& out);
  // RouteEvents with every controller in and out noted in `activity` (plugin/ActivityWatch.h).
  template <class Source, class Sink>
  [[gnu::noinline]] bool RouteWatched(Source& in, Sink& out);
  template <class Event, class Sink>
  [[gnu::always_inline]] inline void RouteNote(Sink& out, const Event& event, const VSTPluginProgram& program);
  template <class Event, class Sink>
  [[gnu::always_inline]] inline void RouteController(Sink& out, const Event& event, const VSTPluginProgram& program,
                                                     const ValueMapBank::ProgramMaps* maps);
  template <bool kMapped, class Event, class Sink>
  [[gnu::always_inline]] inline void RouteRow(Sink& out, const Event& event, const VSTPluginProgram& program,
                                              int input, const RowMaps& rowMaps);
  template <bool kPedals, bool kMapped, class Event, class Sink>
  [[gnu::always_inline]] inline bool QueueRoutes(Sink& out, const Event& event, const std::uint16_t* masks,
                                                 std::uint64_t bits, int first, const RowMaps& rowMaps);
  // A route whose map the engine takes from its word (plugin/ValueMapRouting.h), out of line.
  [[gnu::noinline]] inline int MapRoutedValueByWord(std::size_t route, int incoming, int channel);
  template <bool kPedals, class Event, class Sink>
  [[gnu::always_inline]] inline bool QueueRoutedCopies(Sink& out, const Event& event, int output, std::uint16_t mask,
                                                       int value);
  template <class Event, class Sink>
  [[gnu::always_inline]] inline void RouteProgramChange(Sink& out, const Event& event,
                                                        const VSTPluginProgram& program);
  [[gnu::always_inline]] inline bool HoldNote(int channel, int note);
  template <class Sink>
  [[gnu::always_inline]] inline void MoveReleasedNotes(Sink& out);
  [[gnu::always_inline]] inline void TrackPedal(int output, int value, unsigned channels);
  [[gnu::always_inline]] inline void NotePedalsAtRequest();
  void AdvanceReleaseHandshake();
  // The current program's rows in the form a Control Change reads, read again in a block
  // that finds the program or its routing changed.
  RoutePlan routePlan;
  void RefreshRoutePlan(int programIndex) {
    const std::uint32_t edits = routingEdits.Count();
    if (!routePlan.Holds(programIndex, edits)) [[unlikely]] routePlan.Read(programs[programIndex], programIndex, edits);
  }
  // True while note-offs of a release that found no room in their block wait in
  // releaseQueue; the next block sends them before its own results.
  bool releaseOwed = false;
  // Set by midiInProcess when its results are known to be in time order already.
  bool outQueueInOrder = false;

  // Which entry of heldNotes holds a channel's note (entry + 1, 0 for none) and which
  // entries are free (a set bit each), so holding and releasing a note never walks the table.
  std::uint16_t heldEntryOf[16][128];  // [channel][note number]
  std::uint64_t freeHeldEntries[kHeldNoteCapacity / 64];
  [[gnu::always_inline]] inline void FreeHeldEntry(int entry);

  // What getChunk hands out: a copy of the records (and their maps) taken at the request,
  // which no other thread writes while the host copies it. Room for the largest chunk is
  // reserved at construction; a chunk without maps uses only the records' part.
  std::vector<unsigned char> bankSnapshot;
  std::vector<unsigned char> programSnapshot;
  // The sides of switch-mode routes, and the mapped values worked out (audio thread only).
  SwitchSides switchSides;
  ValueMapCache mapCache;
};
