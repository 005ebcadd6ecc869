#include "editor/SPluginEditor.h"

#include <X11/Xlib.h>

#include <cstring>

#include "plugin/SPlugin.h"

SPluginEditor::SPluginEditor(AudioEffect* effect, SGlobals* globals, int& status)
    : AEffEditor(effect), globals(globals) {
  // The editor's X calls come from the host's thread, the idle thread and event dispatch.
  XInitThreads();
  for (auto& flag : indexFlags) flag.store(0, std::memory_order_relaxed);
  GetHostApp(status);
}

SPluginEditor::~SPluginEditor() {
  if (isOpen.load()) close();
}

int SPluginEditor::HostFromProduct(const char* product, VstInt32 vendorVersion) {
  if (product == nullptr || product[0] == 0) return kHostUnknown;
  struct Match {
    const char* text;
    int host;
  };
  static constexpr Match kMatches[] = {
      {"Cubase", kHostCubase},       {"Samplitude", kHostSamplitude}, {"SAVIHost", kHostSaviHost},
      {"Melodyne", kHostMelodyne},   {"Tracktion", kHostTracktion},   {"Cantabile", kHostCantabile},
      {"Phrazor", kHostPhrazor},     {"Usine", kHostUsine},           {"energyXT", kHostEnergyXT},
  };
  for (const Match& match : kMatches) {
    if (std::strstr(product, match.text) == nullptr) continue;
    if (match.host == kHostCubase && vendorVersion > 8199) return kHostCubase4;
    return match.host;
  }
  return kHostUnknown;
}

void SPluginEditor::GetHostApp(int& status) {
  auto* const host = static_cast<AudioEffectX*>(plugin);
  char product[128] = {};
  host->getHostProductString(product);
  product[sizeof product - 1] = 0;
  const bool cubase = std::strstr(product, "Cubase") != nullptr;
  hostApp = HostFromProduct(product, cubase ? host->getHostVendorVersion() : 0);
  // The one host we do not run in refuses the load through the status.
  if (hostApp == kHostUsine) status = kLoadHostNotSupported;
}

// The panel is not built yet: opening only remembers the host's window and shows nothing.
bool SPluginEditor::open(void* window) {
  parentWindow = window;
  return false;
}

void SPluginEditor::close() { isOpen.store(false); }

void SPluginEditor::idlestatic(void* editor) {
  if (editor != nullptr) static_cast<SPluginEditor*>(editor)->idle();
}

void SPluginEditor::idle() {
  if (!isOpen.load()) return;
  if (updatePending.exchange(0) != 0) {
    update();
    return;
  }
  if (indexedUpdatePending.exchange(0) != 0) updateIndexed();
}

void SPluginEditor::update() {
  if (!isOpen.load()) return;
  for (auto& flag : indexFlags) flag.store(0, std::memory_order_relaxed);
}

void SPluginEditor::postUpdate() { updatePending.store(1); }

void SPluginEditor::updateIndexed() {
  if (!isOpen.load()) return;
  for (int i = 0; i < kIndexCount; ++i) {
    if (indexFlags[i].exchange(0) != 0) updateAtIndex(i);
  }
}

void SPluginEditor::postUpdateIndexed(VstInt32 index) {
  if (index < 0 || index >= kIndexCount) return;
  indexFlags[index].store(1);
  indexedUpdatePending.store(1);
}

void SPluginEditor::updateAtIndex(VstInt32 index) {
  if (!isOpen.load() || index < 0 || index >= kIndexCount) return;
  indexFlags[index].store(0);
}

void SPluginEditor::idleslow() {}
