// The command line of velgate-router-jack and the exit codes it ends with.
#pragma once

#include <string>
#include <vector>

enum RouterExit : int {
  kRouterOk = 0,        // ended by the user (SIGINT, SIGTERM, the window's close), state saved
  kRouterUsage = 1,     // a bad command line
  kRouterBadInput = 2,  // a preset that cannot be loaded, an unknown port, a name already taken
  kRouterNoServer = 3,  // no JACK server to join, or the server went away (state saved)
  kRouterFailure = 4,   // anything else: the plug-in refused to start, the state cannot be written
};

struct RouterOptions {
  std::string name = "Velgate-Router";  // the JACK client name, taken exactly
  std::string server;                   // empty: the default server (or JACK_DEFAULT_SERVER)
  std::vector<std::string> connectIn;   // output ports to connect to our input
  std::vector<std::string> connectOut;  // input ports to connect our output to
  std::string preset;                   // a .fxp or .fxb loaded at start
  std::string state;                    // empty: the default state file
  bool noGui = false;
};

struct ParsedOptions {
  RouterOptions options;
  bool exit = false;  // --help or an error: end with exitCode
  int exitCode = kRouterOk;
};

ParsedOptions ParseRouterOptions(int argc, char** argv);
