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

// The largest state file that is read: a bank is 349 120 bytes, and one with a value map on
// every route of every program about 2 MB. A larger file is set aside unread.
inline constexpr std::uintmax_t kLargestStateFile = std::uintmax_t{4} << 20;

// The file a path names once its symbolic links are followed (a relative link from its own
// folder, at most 40 links); the path itself where it is no link. A link to nothing yet
// gives the path it points to, where the state file is then created.
std::string FollowLinks(const std::string& path);

// Empty when the path can hold a state file (a regular file, or nothing there yet), else
// what is there instead ("a folder", "a FIFO", ...), checked without opening it.
std::string StatePathProblem(const std::string& path);

// Removes the temporary files that an interrupted write left beside the state file (the
// names WriteFileAtomically gives them); the paths removed.
std::vector<std::string> RemoveLeftTemporaries(const std::string& path);

// Reads and checks the file; pluginId and pluginVersion are our effect record's, bankSize the
// size of the bank chunk this version writes.
StateFileContents ReadStateFile(const std::string& path, std::int32_t pluginId, std::int32_t pluginVersion,
                                std::size_t bankSize);

// A file's content as a short key (its size and a 64-bit FNV-1a hash); empty when it
// cannot be read.
std::string ContentKey(const std::vector<std::uint8_t>& bytes);

// Renames the file to PATH.KIND-YYYYmmdd-HHMMSS (a number added if that exists); the new
// name, or empty with the reason in error.
std::string SetStateFileAside(const std::string& path, const std::string& kind, std::string& error);

// Writes a temporary file in the same folder, flushes it to the disk and renames it over
// the path, so a reader sees the old file or the new one and never a part. Creates the
// folder when needed.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
