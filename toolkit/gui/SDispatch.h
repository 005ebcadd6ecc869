// Self-driven event dispatch, for hosts that give the editor no display and never call
// the _XEventProc function of its windows.
#pragma once

#include <X11/Xlib.h>

namespace quil::gui {

// Takes every event already pending on the connection and dispatches it through
// SControl::eventProc, under the toolkit lock. Never blocks when nothing is pending.
// Returns the number of events taken (null display: 0).
int DispatchPendingEvents(Display* display);

}  // namespace quil::gui
