// The scan command: everything a host's plug-in scanner reads from a plug-in.
#pragma once

#include "host/HostCallback.h"
#include "host/PluginLoader.h"

int scanPlugin(const std::string& path, const PluginLoader& plugin, HostCallback& host);
