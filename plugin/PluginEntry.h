// What the exported entry points do: check the host and the computer, create the
// instance, and refuse with a message when it cannot run.
#pragma once

#include "plugin/vst/aeffect.h"
#include "toolkit/data/datastring.h"

// Returns the instance's effect record, or null when the plug-in refuses to load.
AEffect* CreatePluginEffect(audioMasterCallback host);

// The message shown when loading fails with the given status.
quil::data::datastring<32, char> LoadFailureMessage(int status, const char* hostName);
