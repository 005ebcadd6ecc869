// The process-wide X display connection. Every X request of the toolkit goes to our own
// connection; a display a host hands over is never used, so its life stays the host's.
#pragma once

#include <X11/Xlib.h>

// Our own connection, opened when the shared object is loaded; null when that failed.
extern Display* dps;

namespace quil::gui {

inline Display* CurrentDisplay() { return dps; }

// Xlib's error handler is one for the whole process, and its default ends the process.
// Ours reports an error on our own connection ("XError Message: ...") and goes on; errors
// on any other connection go to the handler that was there before, so the host keeps its
// own behaviour. Removing puts the previous handler back if ours is still the one set.
void InstallConnectionErrorHandler();
void RemoveConnectionErrorHandler();

}  // namespace quil::gui
