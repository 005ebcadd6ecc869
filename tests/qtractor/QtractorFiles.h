// The files Qtractor reads and writes in the test: its configuration under a private
// XDG_CONFIG_HOME, a session (.qts) with one MIDI track carrying our plug-in, and the
// plug-in's chunk read back out of a session Qtractor saved.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Base64.h"

namespace velgate::testing {

// What Qtractor needs to start quietly: VST 2 plug-ins from vstFolder, a plug-in's editor
// opened on a double-click, messages on standard error (not in its window), no autosave.
// LV2 plug-ins from lv2Folder, when one is given.
bool WriteQtractorConfig(const std::string& configHome, const std::string& vstFolder, const std::string& lv2Folder = {});

struct SessionPlugin {
  std::string file;  // the plug-in's shared object, or an LV2 plug-in's URI
  int editorX = 0;   // where Qtractor opens its editor window
  int editorY = 0;
  std::string type = "VST2";
  std::string configs;  // XML inside the plugin element: the state Qtractor restores
};

// A session of one MIDI track on the Master buses with the plug-in on it, at sampleRate
// (it must match the JACK server's, or Qtractor marks the session modified at once).
bool WriteSession(const std::string& path, const std::string& name, int sampleRate, const SessionPlugin& plugin);

struct SavedChunk {
  bool ok = false;
  std::string error;
  std::vector<std::uint8_t> bytes;
};

// The chunk of the first plug-in in a saved session's XML. Qtractor stores it as base64 of
// its compressed form: a 4-byte big-endian length, then a zlib stream.
SavedChunk PluginChunkOfSession(const std::string& xml);

// An LV2 plug-in's state as Qtractor keeps it in a session: the Turtle of a lilv state
// (subject <urn:qtractor:state>), compressed and base64 as the chunk above, in a config
// element. Lv2StateConfig makes that element; Lv2StateOfSession reads the Turtle back out of
// the first LV2 plug-in of a saved session (ok false when there is none).
std::string Lv2StateConfig(const std::string& turtle);
SavedChunk Lv2StateOfSession(const std::string& xml);

// The parameter values Qtractor saved for the first plug-in, by index.
std::map<int, std::string> PluginParamsOfSession(const std::string& xml);

// The whole file once it is complete: it ends its session element and stays the same size
// over two looks; empty when that does not happen within timeoutMs.
std::string ReadWhenComplete(const std::string& path, int timeoutMs);

}  // namespace velgate::testing
