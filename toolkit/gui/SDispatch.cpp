#include "toolkit/gui/SDispatch.h"

#include "toolkit/gui/SControl.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::gui {

int DispatchPendingEvents(Display* display) {
  if (display == nullptr) return 0;
  const threading::SToolkitGuard hold;
  int taken = 0;
  // XPending reads what the server has sent without waiting for more.
  while (XPending(display) > 0) {
    XEvent event{};
    XNextEvent(display, &event);
    SControl::eventProc(&event);
    ++taken;
  }
  return taken;
}

}  // namespace quil::gui
