// The command line of velgate-host: sub-command, plug-in path and options.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/HostSettings.h"
#include "host/RouteEdits.h"

struct HostOptions {
  std::string command;  // scan, route, preset, editor, help
  std::string pluginPath;
  HostSettings host;

  // Plug-in state, on every command: loaded before the command runs, saved after it.
  std::string loadBank;
  std::string loadProgram;
  std::optional<int> selectProgram;
  std::vector<std::pair<int, float>> params;
  bool showParams = false;
  RouteEdits routeEdits;  // applied to the current program after the parameters
  bool showRoutes = false;
  std::string saveBank;
  std::string saveProgram;

  // route
  std::string inPath;
  std::string outPath;
  bool table = false;
  int tailBlocks = 2;  // blocks run after the last input event, for events a plug-in sends late

  // editor
  double seconds = 1.0;
  int cycles = 1;
  std::string screenshot;  // a PNG of the editor window, taken before each close
  std::string events = "forward";    // forward: display handed over, X events forwarded; idle: neither
  std::vector<std::string> actions;  // script steps run while the editor is open (host/EditorScript.h)
  bool audioThread = false;          // editor: an audio thread processes blocks meanwhile
  int stream = 0;                    // editor: an audio thread plays this many controllers a second
};

struct ParseResult {
  bool ok = false;
  std::string error;
  std::string help;  // for command "help": what to print (the usage text or one command's options)
};

// Environment variables VELGATE_HOST_PRODUCT, VELGATE_HOST_VENDOR, VELGATE_HOST_VENDOR_VERSION,
// VELGATE_HOST_VERSION and VELGATE_HOST_SIZE_WINDOW set the defaults; options override them.
ParseResult parseCommandLine(int argc, const char* const* argv, HostOptions& options);
const char* usageText();
