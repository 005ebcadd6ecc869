// The objects every instance in the process shares: our own display connection, the
// system information record and the drawing resources. Built when the shared object is
// loaded and destroyed in the reverse order when it is unloaded.
#pragma once

// The display our own connection opens: DISPLAY, or ":0.0" when it is not set.
const char* ProcessDisplayName();

void LoadProcessObjects();
void UnloadProcessObjects();
