// The host's state requests: the bank or the current program as chunks.
#include "plugin/ProgramBytes.h"
#include "plugin/VSTPlugin.h"

// The host copies the chunk on its own thread after this returns, while the editor may be
// writing the records: it gets a snapshot taken with atomic loads, the same bytes, in
// memory that only the next getChunk writes.
VstInt32 VSTPlugin::getChunk(void** data, bool isPreset) {
  if (data == nullptr) return 0;
  if (isPreset) {
    LoadProgramBytes(CurrentProgram(), programSnapshot, 0, kProgramChunkSize);
    *data = programSnapshot;
    return kProgramChunkSize;
  }
  for (int i = 0; i < kBankProgramCount; ++i) {
    LoadProgramBytes(programs[i], bankSnapshot + kProgramChunkSize * i, 0, kProgramChunkSize);
  }
  *data = bankSnapshot;
  return kBankChunkSize;
}

VstInt32 VSTPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  if (data == nullptr) return 0;
  const int result = isPreset ? programs.readProgram(data, byteSize, getProgram()) : programs.readBank(data, byteSize);
  if (result != 1) return result;
  // Requests the release of held notes when the program's thru is off, and refreshes the editor.
  setProgram(getProgram());
  return 1;
}
