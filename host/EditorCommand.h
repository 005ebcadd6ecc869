// The editor command: the plug-in's editor in an X window of the host, driven by idle calls
// and by the X events the host forwards to the plug-in's windows.
#pragma once

#include "host/CommandLine.h"

int runEditor(const HostOptions& options);
