// The plug-in inside velgate-router-jack: the same instance the VST 2 entry point creates,
// with this program as its host; its state and editor are driven through its effect record,
// its routing through the engine's own entry.
#pragma once

#include <atomic>
#include <string>

#include "plugin/vst/aeffect.h"

class VSTPlugin;

class RouterPlugin {
 public:
  // One instance per process: the plug-in calls its host before its effect record exists.
  RouterPlugin(double sampleRate, int blockSize);
  ~RouterPlugin();  // switched off and closed
  RouterPlugin(const RouterPlugin&) = delete;
  RouterPlugin& operator=(const RouterPlugin&) = delete;

  // Creates the instance and switches it on; false (with the reason) when it refused.
  bool Create(std::string& error);
  AEffect* effect() const { return effect_; }
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) const;

  // The engine itself, for the period's routing entry; only after Create succeeded.
  VSTPlugin& Engine() const;

  // Counts what the plug-in reported as changed (parameters, displays); read by the thread
  // that keeps the state.
  unsigned Changes() const { return changes_.load(std::memory_order_acquire); }

 private:
  static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  const double sampleRate_;
  const int blockSize_;
  AEffect* effect_ = nullptr;
  std::atomic<unsigned> changes_{0};
};
