// The process-wide registry of live controls: X window to control.
//
// The event function finds a control only here. A window property can be set by any
// client on the display (and a 32-bit property cannot hold a 64-bit address), so nothing
// read from the server is ever turned into a pointer. Updates and lookups that lead to a
// dispatch happen under the toolkit lock.
#pragma once

#include <X11/Xlib.h>

namespace quil::gui {

class SControl;
namespace context {
class SDrawRegion;
}

// Records the control as the owner of the window and returns the 32-bit token written to
// the window's _QUILWND property (never 0).
unsigned long RegisterControl(Window window, SControl* control);
// Forgets the window when the control is its owner.
void UnregisterControl(Window window, const SControl* control);
// The live control that owns the window, or null.
SControl* FindControl(Window window);
// The token recorded for the window, 0 when the window is not ours.
unsigned long ControlToken(Window window);
int RegisteredControlCount();

// A WM_PAINT_REGION message carries a 32-bit token (never 0) instead of the region's
// address, for the same reasons as _QUILWND; the region waits here until the message comes
// back. Forgetting the window drops what is still pending for it.
unsigned long HandOverRegion(Window window, context::SDrawRegion* region);
// Takes out the region handed over under the token for that window. False for a token
// this process did not send to that window, or one already taken.
bool TakeRegion(Window window, unsigned long token, context::SDrawRegion** region);

}  // namespace quil::gui
