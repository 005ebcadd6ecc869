// Loads a Linux VST 2 plug-in (or an LV2 one, host/Lv2Effect.h): opens the shared object, calls its entry point with the host
// callback, and gives access to the effect record until the plug-in is closed and unloaded.
#pragma once

#include <string>

#include "plugin/vst/aeffect.h"

enum class LoadStatus {
  Loaded,
  NotLoadable,  // no shared object, no entry point, or no effect record
  Refused,      // the entry point returned null
};

struct LoadResult {
  LoadStatus status = LoadStatus::NotLoadable;
  std::string message;
};

class PluginLoader {
 public:
  explicit PluginLoader(bool trace) : trace_(trace) {}
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  LoadResult load(const std::string& path, audioMasterCallback callback);
  // effClose, then dlclose. Safe to call when nothing is loaded.
  void unload();

  AEffect* effect() const { return effect_; }
  const std::string& entryName() const { return entryName_; }
  void* handle() const { return handle_; }
  // An LV2 plug-in (a URI or a bundle folder), behind an effect record of the host's own.
  bool isLv2() const { return lv2_; }

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) const;
  // A text request with a zeroed buffer of 256 bytes; empty when the plug-in does not answer.
  std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   bool* answered = nullptr) const;

 private:
  bool trace_;
  void* handle_ = nullptr;
  AEffect* effect_ = nullptr;
  std::string entryName_;
  bool lv2_ = false;
};

// The directory that holds the file, ending in "/".
std::string directoryOf(const std::string& path);
