#include "toolkit/gui/XConnection.h"

#include "toolkit/gui/SControl.h"

Display* dps = nullptr;

namespace quil::gui {
namespace {

XErrorHandler previousHandler = nullptr;
bool installed = false;

int ConnectionErrorHandler(Display* display, XErrorEvent* error) {
  if (display == dps) return SControl::errorHandler(display, error);
  return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

}  // namespace

void InstallConnectionErrorHandler() {
  if (installed) return;
  previousHandler = XSetErrorHandler(&ConnectionErrorHandler);
  installed = true;
}

void RemoveConnectionErrorHandler() {
  if (!installed) return;
  const XErrorHandler current = XSetErrorHandler(previousHandler);
  // Someone set a handler after ours: theirs stays, since it may call ours no longer.
  if (current != &ConnectionErrorHandler) XSetErrorHandler(current);
  installed = false;
}

}  // namespace quil::gui
