// velgate-router-jack from start to end: options, the plug-in, its state, the JACK client,
// the editor window, and the loop that serves them until the user or the server ends it.
#pragma once

#include "jack/RouterOptions.h"

// Returns the exit code.
int RunRouter(const RouterOptions& options);
