// The host's state requests: the bank or the current program as chunks, each followed by the
// map section of its value maps when it has any (plugin/ValueMapSection.h).
#include "plugin/ProgramBytes.h"
#include "plugin/VSTPlugin.h"
#include "plugin/ValueMapSection.h"

namespace {

// Fills the snapshot with the records of programs [first, first + count) and their maps;
// its capacity, reserved at construction, holds the largest such chunk.
void TakeSnapshot(std::vector<unsigned char>& snapshot, VSTPluginProgram* programs, const ValueMapBank& maps,
                  int first, int count) {
  const std::size_t records = kProgramChunkSize * static_cast<std::size_t>(count);
  bool mapped = false;
  for (int i = 0; i < count; ++i) mapped = mapped || maps.Count(first + i) > 0;
  snapshot.resize(records + (mapped ? MaxValueMapSectionSize(count) : 0));
  for (int i = 0; i < count; ++i) {
    LoadProgramBytes(programs[first + i], snapshot.data() + kProgramChunkSize * static_cast<std::size_t>(i), 0,
                     kProgramChunkSize);
  }
  if (!mapped) return;
  // Only routed cells' maps are stored, so the section follows the routes just copied.
  const auto* const images = reinterpret_cast<const VSTPluginProgram*>(snapshot.data());
  snapshot.resize(records + WriteValueMapSection(maps, images, first, count, snapshot.data() + records));
}

}  // namespace

// The host copies the chunk on its own thread after this returns, while the editor may be
// writing the records: it gets a snapshot taken with atomic loads, the same bytes, in
// memory that only the next getChunk writes.
VstInt32 VSTPlugin::getChunk(void** data, bool isPreset) {
  if (data == nullptr) return 0;
  std::vector<unsigned char>& snapshot = isPreset ? programSnapshot : bankSnapshot;
  if (isPreset) {
    TakeSnapshot(snapshot, programs.data(), valueMaps, CurrentProgramIndex(), 1);
  } else {
    TakeSnapshot(snapshot, programs.data(), valueMaps, 0, kBankProgramCount);
  }
  *data = snapshot.data();
  return static_cast<VstInt32>(snapshot.size());
}

VstInt32 VSTPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  if (data == nullptr) return 0;
  const int result = isPreset ? programs.readProgram(data, byteSize, getProgram(), &valueMaps)
                              : programs.readBank(data, byteSize, &valueMaps);
  routingEdits.Note();  // a refused chunk may have been read in part
  if (result != 1) return result;
  // Requests the release of held notes when the program's thru is off, and refreshes the editor.
  setProgram(getProgram());
  return 1;
}
