// The plug-in's state as the user changes it from the command line: banks and programs from
// preset files, the current program, parameter values, and saving them again.
#pragma once

#include <cstdio>
#include <string>

#include "host/PluginLoader.h"
#include "fxfile/PresetFile.h"
#include "host/RouteEdits.h"

struct StateResult {
  bool ok = true;
  int exitCode = 0;
  std::string error;
};

class PluginState {
 public:
  explicit PluginState(const PluginLoader& plugin) : plugin_(plugin) {}

  // Each checks the whole file before it changes anything in the plug-in.
  StateResult loadBank(const std::string& path) const;
  StateResult loadProgram(const std::string& path) const;
  StateResult selectProgram(int index) const;
  StateResult setParameter(int index, float value) const;

  StateResult saveBank(const std::string& path) const;
  StateResult saveProgram(const std::string& path) const;

  void printParameters(std::FILE* out) const;

  // The current program's routing, through its program chunk: read, changed, handed back.
  StateResult editRoutes(const RouteEdits& edits) const;
  StateResult printRoutes(std::FILE* out) const;

 private:
  StateResult checkPreset(const PresetFile& preset, const std::string& path, bool wantBank) const;
  StateResult applyParamsBank(const PresetFile& preset) const;
  bool readChunk(bool program, std::vector<std::uint8_t>& chunk) const;
  PresetProgram currentParams() const;
  PresetFile emptyPreset(PresetType type) const;
  StateResult readRecord(const char* option, VSTPluginProgram& record, ProgramMaps& maps) const;

  const PluginLoader& plugin_;
};
