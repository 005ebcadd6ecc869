// The plug-in's editor: identifies the host, and turns the engine's change notifications
// into panel refreshes on the toolkit's idle thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin/vst/AEffEditor.h"

class SGlobals;

// Host identifiers; the plug-in base names them.
enum HostApp : int {
  kHostUnknown = 0,
  kHostSonar = 1,
  kHostEnergyXT = 2,
  kHostProject5 = 3,
  kHostFLStudio = 4,
  kHostCantabile = 5,
  kHostSaviHost = 6,
  kHostMelodyne = 7,
  kHostCubase = 8,
  kHostCubase4 = 9,
  kHostSamplitude = 10,
  kHostTracktion = 11,
  kHostPhrazor = 12,
  kHostUsine = 13,
};

class SPluginEditor : public AEffEditor {
 public:
  static constexpr int kIndexCount = 256;

  SPluginEditor(AudioEffect* effect, SGlobals* globals, int& status);
  ~SPluginEditor() override;

  bool open(void* window) override;
  void close() override;
  void idle() override;
  void update() override;
  void postUpdate() override;
  void updateIndexed() override;
  void postUpdateIndexed(VstInt32 index) override;
  void updateAtIndex(VstInt32 index) override;
  virtual void idleslow();

  static void idlestatic(void* editor);
  void GetHostApp(int& status);

  // Decides the host from its product string and vendor version.
  static int HostFromProduct(const char* product, VstInt32 vendorVersion);

  // The update flags are set by the engine's threads without a lock and read and cleared
  // by the idle pass.
  void (*idleFunction)(void*) = nullptr;
  int editorId = 0;
  SGlobals* globals;
  int hostApp = kHostUnknown;
  std::atomic<int> indexedUpdatePending{0};
  std::atomic<bool> isOpen{false};
  std::atomic<std::uint8_t> indexFlags[kIndexCount] = {};
};
