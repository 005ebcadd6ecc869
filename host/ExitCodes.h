// The exit codes of velgate-host, as the usage text lists them.
#pragma once

enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,        // bad command line, or a parameter or program the plug-in does not have
  kExitRefused = 2,      // the plug-in's entry point returned no effect
  kExitNotLoadable = 3,  // no shared object, no entry point, or no effect record
  kExitFileError = 4,    // a preset or MIDI file that cannot be read or written, is invalid, or was refused
  kExitFailure = 5,      // anything else that went wrong while running (e.g. no X display)
};
