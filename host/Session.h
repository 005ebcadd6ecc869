// One life of a plug-in in the host: load, open, set up, apply the state options, switch on,
// run a command's body, show and save the state, switch off, close and unload.
#pragma once

#include <functional>

#include "host/CommandLine.h"
#include "host/HostCallback.h"
#include "host/PluginLoader.h"

// Returns an exit code (host/ExitCodes.h).
using SessionBody = std::function<int(const PluginLoader& plugin, HostCallback& host)>;

int runSession(const HostOptions& options, const SessionBody& body);
