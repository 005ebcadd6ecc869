// The objects every instance in the process shares: our own display connection, the
// system information record and the drawing resources. Built when the shared object is
// loaded and destroyed in the reverse order when it is unloaded.
#pragma once

// The display our own connection opens: DISPLAY, or ":0.0" when it is not set.
const char* ProcessDisplayName();

// A program that runs without any X display (a headless router) passes false: the same
// objects, no connection tried and no message about it.
void LoadProcessObjects(bool openDisplay = true);
void UnloadProcessObjects();

// Builds the objects while it lives: each shared object has one static instance, so they
// come with its load and go with its unload.
struct ProcessLifetime {
  ProcessLifetime() { LoadProcessObjects(); }
  ~ProcessLifetime() { UnloadProcessObjects(); }
  ProcessLifetime(const ProcessLifetime&) = delete;
  ProcessLifetime& operator=(const ProcessLifetime&) = delete;
};
