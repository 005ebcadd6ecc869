// The state file: the whole bank as a bank preset (.fxb with the bank chunk and the current
// program), where it lives by default, how it is read, set aside and written atomically.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fxfile/PresetFile.h"

// $XDG_CONFIG_HOME/velgate-router/NAME.fxb ($HOME/.config when XDG_CONFIG_HOME is unset or
// not absolute), NAME@SERVER.fxb on a server other than the default one (the server named,
// else JACK_DEFAULT_SERVER). The names become file names: characters outside letters, digits
// and "-_.+ " turn into '_', so no name reaches another folder.
std::string DefaultStatePath(const std::string& clientName, const std::string& serverName);

enum class StateRead {
  Missing,  // no file yet: the default programs
  Ok,
  Damaged,  // unreadable, not a bank of this plug-in, cut short
  Newer,    // a bank of a newer version: read in part
};

struct StateFileContents {
  StateRead result = StateRead::Missing;
  std::string problem;  // for Damaged and Newer
  PresetFile bank;
};

// Reads and checks the file; pluginId and pluginVersion are our effect record's, bankSize the
// size of the bank chunk this version writes.
StateFileContents ReadStateFile(const std::string& path, std::int32_t pluginId, std::int32_t pluginVersion,
                                std::size_t bankSize);

// Renames the file to PATH.KIND-YYYYmmdd-HHMMSS (a number added if that exists); the new
// name, or empty with the reason in error.
std::string SetStateFileAside(const std::string& path, const std::string& kind, std::string& error);

// Writes a temporary file in the same folder, flushes it to the disk and renames it over
// the path, so a reader sees the old file or the new one and never a part. Creates the
// folder when needed.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
