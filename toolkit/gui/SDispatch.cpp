#include "toolkit/gui/SDispatch.h"

#include "toolkit/gui/SControl.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::gui {

int DispatchPendingEvents(Display* display) {
  if (display == nullptr) return 0;
  const threading::SToolkitGuard hold;
  // XPending reads what the server has sent without waiting for more. Only that many are
  // taken: events the handlers cause wait for the next call, so a control that asks for a
  // repaint while it draws cannot keep the caller here. The queue is checked before each
  // take because Expose and ConfigureNotify compression removes events from it.
  const int pending = XPending(display);
  int taken = 0;
  while (taken < pending && XEventsQueued(display, QueuedAlready) > 0) {
    XEvent event{};
    XNextEvent(display, &event);
    SControl::eventProc(&event);
    ++taken;
  }
  return taken;
}

}  // namespace quil::gui
