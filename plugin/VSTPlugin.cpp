#include "plugin/VSTPlugin.h"

#include "plugin/ValueMapSection.h"

#include <cstdio>
#include <cstring>

VSTPlugin::VSTPlugin(audioMasterCallback audioMaster, int& status) : SPlugin(audioMaster, status) {
  // Nothing is shared yet: the records are cleared with plain writes.
  auto fresh = [](VSTPluginProgram& program) {
    std::memset(&program, 0, sizeof program);
    std::strcpy(program.name, "(default)");
  };
  for (int i = 0; i < kBankProgramCount; ++i) {
    VSTPluginProgram& program = programs[i];
    fresh(program);
    std::snprintf(program.name, sizeof program.name, i < 9 ? "0%i - empty preset" : "%i - empty preset", i + 1);
    StoreRouting(program, true);
  }
  fresh(clipboard);
  clipboard.selectedCell = kNoCell;
  for (HeldNote& held : heldNotes) held = {-1, -1};
  std::memset(heldEntryOf, 0, sizeof heldEntryOf);
  for (std::uint64_t& word : freeHeldEntries) word = ~std::uint64_t{0};
  std::memset(&hostEvents, 0, sizeof hostEvents);
  std::memset(hostEventStore, 0, sizeof hostEventStore);
  std::memset(&queueEvents, 0, sizeof queueEvents);
  // outQueue is empty, so begin() is its first slot.
  for (int i = 0; i < MidiEventQueue::kCapacity; ++i) {
    hostEvents.events[i] = reinterpret_cast<VstEvent*>(&hostEventStore[i]);
    queueEvents.events[i] = reinterpret_cast<VstEvent*>(const_cast<VstMidiEvent*>(outQueue.begin() + i));
  }
  // getChunk never allocates: the largest chunks, with every route mapped, fit.
  bankSnapshot.reserve(kBankChunkSize + MaxValueMapSectionSize(kBankProgramCount));
  programSnapshot.reserve(kProgramChunkSize + MaxValueMapSectionSize(1));
}

VSTPlugin::~VSTPlugin() = default;
