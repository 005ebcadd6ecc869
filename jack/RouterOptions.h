// The command line of velgate-router-jack and the exit codes it ends with.
#pragma once

#include <string>
#include <vector>

// The README lists them; keep the two in step.
enum RouterExit : int {
  kRouterOk = 0,        // ended by the user (SIGINT, SIGTERM, the window's close), state saved
  kRouterUsage = 1,     // a bad command line
  kRouterBadInput = 2,  // a preset that cannot be loaded, a port that is not a MIDI port of the
                        // right direction, a name already taken or too long, a state path that
                        // is no file, an open refused by the session manager's values
  kRouterNoServer = 3,  // no JACK server to join, or (--exit-on-server-loss) the server went away
  kRouterFailure = 4,   // anything else: the plug-in refused to start, the state cannot be written
                        // at exit, a state file that cannot be set aside
};

struct RouterOptions {
  std::string name = "Velgate-Router";  // the JACK client name, taken exactly
  std::string server;                   // empty: the default server (or JACK_DEFAULT_SERVER)
  std::vector<std::string> connectIn;   // output ports to connect to our input
  std::vector<std::string> connectOut;  // input ports to connect our output to
  std::string preset;                   // a .fxp or .fxb loaded at start
  std::string state;                    // empty: the default state file
  bool noGui = false;
  bool exitOnServerLoss = false;
  std::string executable = "velgate-router-jack";  // argv[0], as a session manager starts us again        // end (3) when the server goes away, instead of waiting for it
};

struct ParsedOptions {
  RouterOptions options;
  bool exit = false;  // --help or an error: end with exitCode
  int exitCode = kRouterOk;
};

ParsedOptions ParseRouterOptions(int argc, char** argv);
