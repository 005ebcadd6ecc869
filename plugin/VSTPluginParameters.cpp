// The six host parameters, the editor's refresh signal, program switching, names, and
// the internal copy and paste of a program's routing.
#include <cstring>

#include "editor/SPluginEditor.h"
#include "plugin/ProgramBytes.h"
#include "plugin/SharedAccess.h"
#include "plugin/VSTPlugin.h"

namespace {

constexpr const char* kParameterNames[kParameterCount] = {
    "AC: Reset", "AC: Clear", "OP: Thru", "OP: Presetchange", "OP: Labels", "OP: Highlight",
};

void StoreRouting(VSTPluginProgram& program, bool identity) {
  for (int r = 0; r < kControllerCount; ++r) {
    for (int w = 0; w < 4; ++w) {
      const std::uint32_t word = identity && r / 32 == w ? 1u << (r % 32) : 0u;
      SharedStore(program.routes[r][w], word);
    }
    for (int c = 0; c < kControllerCount; ++c) SharedStore(program.channelMasks[r][c], std::uint16_t{0});
  }
  SharedStore(program.selectedCell, std::int32_t{kNoCell});
}

std::uint8_t* OptionOf(VSTPluginProgram& program, VstInt32 index) {
  switch (index) {
    case 3: return &program.presetChange;
    case 4: return &program.labels;
    default: return &program.highlight;
  }
}

// Range of the record that copy and paste move besides routes and masks: thru and the
// reserved bytes after it.
constexpr std::size_t kThruBlockEnd = kProgramPresetChangeOffset;

}  // namespace

// Both run on the audio thread too (a Program Change calls setProgram): the editor-closed
// flag is read without editorLock, and the editor's posts only set atomic flags that its
// idle pass consumes, so neither can make the audio thread wait.
void VSTPlugin::NotifyEditor() {
  if (pluginEditor != nullptr && !IsEditorClosed()) pluginEditor->postUpdate();
}

void VSTPlugin::NotifyEditorIndexed(VstInt32 index) {
  if (pluginEditor != nullptr && !IsEditorClosed()) pluginEditor->postUpdateIndexed(index);
}

void VSTPlugin::setParameter(VstInt32 index, float value) {
  if (!(value >= 0.0f && value <= 1.0f)) return;  // also refuses NaN
  const bool on = value > 0.5f;
  switch (index) {
    case 0:
      if (resetLatch.exchange(on) == on) return;
      if (on) StoreRouting(CurrentProgram(), true);
      break;
    case 1:
      if (clearLatch.exchange(on) == on) return;
      if (on) StoreRouting(CurrentProgram(), false);
      break;
    case 2: {
      VSTPluginProgram& program = CurrentProgram();
      if ((SharedLoad(program.thru) != 0) == on) return;
      SharedStore(program.thru, std::uint8_t{on});
      if (!on) releaseRequested.store(true);
      break;
    }
    case 3:
    case 4:
    case 5:
      if ((SharedLoad(*OptionOf(programs[0], index)) != 0) == on) return;
      for (int i = 0; i < kBankProgramCount; ++i) SharedStore(*OptionOf(programs[i], index), std::uint8_t{on});
      break;
    case kRefreshSignal:
      break;
    default:
      return;
  }
  NotifyEditorIndexed(index);
}

float VSTPlugin::getParameter(VstInt32 index) {
  bool on = false;
  switch (index) {
    case 0: on = resetLatch.load(); break;
    case 1: on = clearLatch.load(); break;
    case 2: on = SharedLoad(CurrentProgram().thru) != 0; break;
    case 3:
    case 4:
    case 5: on = SharedLoad(*OptionOf(CurrentProgram(), index)) != 0; break;
    default: break;
  }
  return on ? 1.0f : 0.0f;
}

void VSTPlugin::getParameterName(VstInt32 index, char* text) {
  std::strcpy(text, index >= 0 && index < kParameterCount ? kParameterNames[index] : "empty");
}

void VSTPlugin::getParameterDisplay(VstInt32 index, char* text) {
  if (index < 0 || index >= kParameterCount) {
    std::strcpy(text, "empty");
    return;
  }
  std::strcpy(text, getParameter(index) > 0.5f ? "On" : "Off");
}

void VSTPlugin::getParameterLabel(VstInt32, char* text) { text[0] = 0; }

void VSTPlugin::setProgram(VstInt32 index) {
  if (index < 0 || index >= kBankProgramCount) return;
  curProgram.store(index, std::memory_order_relaxed);
  if (SharedLoad(programs[index].thru) == 0) releaseRequested.store(true);
  NotifyEditor();
}

void VSTPlugin::setProgramName(char* text) {
  if (text == nullptr) return;
  unsigned char image[sizeof(VSTPluginProgram::name)] = {};
  std::strncpy(reinterpret_cast<char*>(image), text, sizeof image - 1);
  StoreProgramBytes(CurrentProgram(), image, 0, sizeof image);  // the name is at offset 0
  NotifyEditor();
}

// Copies a program's name with its terminator, and no further: hosts size the buffer.
static void CopyNameOut(const VSTPluginProgram& program, char* text) {
  unsigned char name[kProgramNameSize];
  LoadProgramBytes(program, name, 0, kProgramNameSize);
  name[kProgramNameSize - 1] = 0;
  std::strcpy(text, reinterpret_cast<const char*>(name));
}

void VSTPlugin::getProgramName(char* text) { CopyNameOut(CurrentProgram(), text); }

bool VSTPlugin::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (index < 0 || index >= kBankProgramCount) return false;
  CopyNameOut(programs[index], text);
  return true;
}

void VSTPlugin::copySelProgram() {
  const VSTPluginProgram& program = CurrentProgram();
  CopyProgramBytes(clipboard, program, offsetof(VSTPluginProgram, routes), kProgramThruOffset);
  CopyProgramBytes(clipboard, program, kProgramThruOffset, kThruBlockEnd);
  CopyProgramBytes(clipboard, program, offsetof(VSTPluginProgram, channelMasks), offsetof(VSTPluginProgram, reserved3));
  CopyProgramBytes(clipboard, program, offsetof(VSTPluginProgram, selectedCell), sizeof(VSTPluginProgram));
  clipboardValid.store(true);
}

void VSTPlugin::pasteSelProgram() {
  if (!clipboardValid.load()) return;
  VSTPluginProgram& program = CurrentProgram();
  CopyProgramBytes(program, clipboard, offsetof(VSTPluginProgram, routes), kProgramThruOffset);
  CopyProgramBytes(program, clipboard, kProgramThruOffset, kThruBlockEnd);
  CopyProgramBytes(program, clipboard, offsetof(VSTPluginProgram, channelMasks), offsetof(VSTPluginProgram, reserved3));
  CopyProgramBytes(program, clipboard, offsetof(VSTPluginProgram, selectedCell), sizeof(VSTPluginProgram));
  if (SharedLoad(program.thru) == 0) releaseRequested.store(true);
  NotifyEditor();
}
