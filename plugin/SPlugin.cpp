#include "plugin/SPlugin.h"

#include <cstring>

#include "editor/SPluginEditor.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/threading/SToolkitLock.h"

namespace {

// The directory part of a path: up to and including its last '/' or '\'.
void DirectoryOf(const char* path, char (&out)[512]) {
  std::memset(out, 0, sizeof out);
  const char* cut = nullptr;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '/' || *p == '\\') cut = p + 1;
  }
  if (cut == nullptr) return;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(cut - path), sizeof out - 1);
  std::memcpy(out, path, n);
}

constexpr const char* kHostNames[] = {
    "(unknown)", "Sonar",      "Energy XT", "Project 5", "FL Studio", "Cantabile", "SaviHost",
    "Melodyne",  "Cubase/Nuendo", "Cubase4/Nuendo4", "Samplitude", "Tracktion", "Phrazor", "Usine",
};

}  // namespace

SPlugin::SPlugin(audioMasterCallback audioMaster, int& status)
    : AudioEffectX(audioMaster, kProgramCount, kParameterCount) {
  globals = new SGlobals();
  pluginEditor = new SPluginEditor(this, globals, status);
  setEditor(pluginEditor);

  isSynth(true);
  setUniqueID(kUniqueId);
  setNumInputs(2);
  setNumOutputs(2);
  canProcessReplacing(true);
  hasVu(false);
  hasClip(false);
  programsAreChunks(true);
  canMono(true);
}

SPlugin::~SPlugin() {
  delete effectName;
  delete pluginDirectory;
  // The editor still refers to the globals record; the kit base deletes the editor after
  // this destructor, so it goes first here.
  delete pluginEditor;
  pluginEditor = nullptr;
  editor = nullptr;
  delete globals;
}

void SPlugin::SetEditorClosed(bool closed) {
  editorLock.Lock();
  editorClosed.store(closed, std::memory_order_release);
  editorLock.Unlock();
}

VstIntPtr SPlugin::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effEditGetRect:
      if (ptr == nullptr) return 0;
      *static_cast<ERect**>(ptr) = &editorRect;
      return 1;
    case effEditOpen:
      // The display a host may hand over in value is never used: our windows live on our
      // own connection, so the host may close its display whenever it likes.
      if (ptr == nullptr || pluginEditor == nullptr) return 0;
      return pluginEditor->open(ptr) ? 1 : 0;
    case effEditClose:
      if (pluginEditor != nullptr) pluginEditor->close();
      return 1;
    case effClose:
      // A host may give the plug-in up with its editor open: the editor stops first, so no
      // idle pass or click reaches a plug-in whose destruction has begun.
      if (pluginEditor != nullptr && pluginEditor->isOpen.load()) pluginEditor->close();
      return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    case effEditIdle:
      // Nobody else reads our connection's events: hosts that only call idle get clicks too.
      SPluginEditor::HostIdle();
      // The refreshes run here as well, on the host's thread, while the idle thread rests.
      if (pluginEditor != nullptr) {
        const quil::threading::SToolkitGuard hold;
        pluginEditor->idle();
      }
      return 0;
    default:
      return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
  }
}

void SPlugin::setSampleRate(float rate) { sampleRate = rate; }

void SPlugin::setBlockSize(VstInt32 size) { blockSize = size; }

void SPlugin::suspend() { suspended.store(true, std::memory_order_release); }

void SPlugin::resume() {
  if (effectName == nullptr) {
    char name[128] = {};
    getEffectName(name);
    name[sizeof name - 1] = 0;
    effectName = new quil::data::datastring<32, char>();
    *effectName = name;
  }
  if (pluginDirectory == nullptr) {
    pluginDirectory = new quil::data::datastring<32, char>();
    if (const char* path = getDirectory()) {
      char directory[512];
      DirectoryOf(path, directory);
      *pluginDirectory = directory;
    }
  }
  wantEvents(1);
  suspended.store(false, std::memory_order_release);
}

bool SPlugin::getInputProperties(VstInt32, VstPinProperties*) { return false; }

bool SPlugin::getOutputProperties(VstInt32, VstPinProperties*) { return false; }

bool SPlugin::getEffectName(char* name) {
  std::strcpy(name, kProductName);
  return true;
}

bool SPlugin::getVendorString(char* text) {
  std::strcpy(text, kVendorName);
  return true;
}

bool SPlugin::getProductString(char* text) {
  std::strcpy(text, kProductName);
  return true;
}

VstInt32 SPlugin::canDo(char* text) {
  static constexpr const char* kCanDo[] = {"sendVstMidiEvent", "sendVstEvents", "receiveVstEvents",
                                           "receiveVstMidiEvent", "receiveVstTimeInfo"};
  for (const char* answer : kCanDo) {
    if (std::strcmp(text, answer) == 0) return 1;
  }
  return -1;
}

const char* SPlugin::PluginHostName() const {
  if (pluginEditor == nullptr) return "";
  const int id = pluginEditor->hostApp;
  if (id < 0 || id > 13) return kHostNames[0];
  return kHostNames[id];
}
