// The editor base a plug-in's window class derives from. The virtual operations keep
// this order; the three indexed operations are ours and do nothing here.
#pragma once

#include <atomic>

#include "plugin/vst/aeffect.h"

class AudioEffect;

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect) : plugin(effect) {}
  virtual ~AEffEditor() = default;

  virtual bool getRect(ERect** rect) {
    if (rect != nullptr) *rect = nullptr;
    return false;
  }
  virtual bool open(void* window) {
    parentWindow = window;
    return false;
  }
  virtual void close() {}
  virtual void idle() {}
  virtual void update() {}
  virtual void postUpdate() { updatePending = 1; }
  virtual void updateIndexed() {}
  virtual void postUpdateIndexed(VstInt32 /*index*/) {}
  virtual void updateAtIndex(VstInt32 /*index*/) {}
  virtual bool onKeyDown(VstKeyCode& /*key*/) { return false; }
  virtual bool onKeyUp(VstKeyCode& /*key*/) { return false; }
  virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }
  virtual bool onWheel(float /*distance*/) { return false; }

 protected:
  void* parentWindow = nullptr;
  AudioEffect* plugin;
  // Set by the engine's threads, cleared by the editor's idle pass.
  std::atomic<VstInt32> updatePending{0};
};
