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

std::uint8_t* OptionOf(VSTPluginProgram& program, VstInt32 index) { return &VSTPlugin::SwitchOf(program, index); }

// What copy and paste move between a program and the clipboard: the routes together with
// thru and the nine reserved bytes after it, the channel masks and the selected cell. The
// name and the plug-in wide options stay with their program.
void CopyRouting(VSTPluginProgram& to, const VSTPluginProgram& from) {
  CopyProgramBytes(to, from, offsetof(VSTPluginProgram, routes), offsetof(VSTPluginProgram, presetChange));
  CopyProgramBytes(to, from, offsetof(VSTPluginProgram, channelMasks), offsetof(VSTPluginProgram, reserved3));
  CopyProgramBytes(to, from, offsetof(VSTPluginProgram, selectedCell), sizeof(VSTPluginProgram));
}

// A switch is compared with the byte it is stored in, not with its truth: a chunk may have
// left another value there, and setting the switch then writes a clean 0 or 1.
bool Holds(const std::uint8_t& stored, bool on) { return SharedLoad(stored) == static_cast<std::uint8_t>(on); }

}  // namespace

void VSTPlugin::StoreRouting(VSTPluginProgram& program, bool identity) {
  for (int r = 0; r < kControllerCount; ++r) {
    for (int w = 0; w < 4; ++w) {
      const std::uint32_t word = identity && r / 32 == w ? 1u << (r % 32) : 0u;
      SharedStore(program.routes[r][w], word);
    }
    for (int c = 0; c < kControllerCount; ++c) SharedStore(program.channelMasks[r][c], std::uint16_t{0});
  }
  SharedStore(program.selectedCell, std::int32_t{kNoCell});
}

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
      if (on) {
        StoreRouting(CurrentProgram(), true);
        routingEdits.Note();
        valueMaps.RemoveAll(CurrentProgramIndex());
      }
      break;
    case 1:
      if (clearLatch.exchange(on) == on) return;
      if (on) {
        StoreRouting(CurrentProgram(), false);
        routingEdits.Note();
        valueMaps.RemoveAll(CurrentProgramIndex());
      }
      break;
    case 2: {
      VSTPluginProgram& program = CurrentProgram();
      if (Holds(program.thru, on)) return;
      SharedStore(program.thru, std::uint8_t{on});
      if (!on) releaseRequested.store(true);
      break;
    }
    case 3:
    case 4:
    case 5:
      if (Holds(*OptionOf(programs[0], index), on)) return;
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
  valueMaps.NoteProgramSwitch();  // switch maps send their next value whatever its side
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

// The maps go with the routes they belong to.
void VSTPlugin::copySelProgram() {
  CopyRouting(clipboard, CurrentProgram());
  valueMaps.CopyProgram(ValueMapBank::kClipboard, CurrentProgramIndex());
  clipboardValid.store(true);
}

void VSTPlugin::pasteSelProgram() {
  if (!clipboardValid.load()) return;
  VSTPluginProgram& program = CurrentProgram();
  CopyRouting(program, clipboard);
  routingEdits.Note();
  valueMaps.CopyProgram(CurrentProgramIndex(), ValueMapBank::kClipboard);
  if (SharedLoad(program.thru) == 0) releaseRequested.store(true);
  NotifyEditor();
}
