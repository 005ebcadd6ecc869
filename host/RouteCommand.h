// The route command: a Standard MIDI File through the plug-in and back into a MIDI file.
#pragma once

#include "host/CommandLine.h"
#include "host/HostCallback.h"
#include "host/PluginLoader.h"

// Returns an exit code; prints the summary (and the table when asked) on standard output.
int routeMidiFile(const HostOptions& options, const PluginLoader& plugin, HostCallback& host);
