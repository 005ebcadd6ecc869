#include "toolkit/gui/dialogs/SDialog.h"

#include "toolkit/gui/SCursor.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::gui {

SDialog::SDialog() = default;

SDialog::~SDialog() {
  // Under the toolkit lock no event reaches the dialog while what it owns goes; the
  // children go first, and the control part forgets the record before it is deleted.
  const threading::SToolkitGuard hold;
  cleaning.store(true);
  CleanUp();
  DestroyChildControls();
  SControl::globals = nullptr;
  if (globals != nullptr) globals->cursor = nullptr;
  delete cursor;
  cursor = nullptr;
  delete titleFont;
  titleFont = nullptr;
  delete globals;
  globals = nullptr;
}

void SDialog::DestroyChildControls() {
  while (!children.empty()) {
    SControl* const child = children.back().control;
    children.pop_back();
    delete child;
  }
  menu = nullptr;
  style &= ~kStyleHasChildren;
}

void SDialog::CloseDialog() {
  Hide();
  shown = false;
  modalRunning = false;
  // A hidden dialog needs no serving: the idle timer that served it goes, and with the last
  // registration the idle thread stops. Showing it again makes a new one.
  DestroyIdleTimer();
}

void SDialog::ShowDialog() {
  Show();
  Foreground(true);
  shown = true;
}

int SDialog::ShowModal() {
  ShowDialog();
  return RunModalLoop();
}

int SDialog::RunModalLoop() {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0) return kModalNoDisplay;
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  modalRunning = true;
  XFlush(d);
  while (modalRunning) {
    XEvent event{};
    XNextEvent(d, &event);
    if (event.type == ClientMessage && event.xclient.message_type == protocols) {
      // Left to the caller, undispatched; the dialog stays shown. The loop no longer
      // runs, so the flag says so.
      modalRunning = false;
      return kModalWindowManager;
    }
    eventProc(&event);
  }
  modalRunning = false;
  return kModalClosed;
}

}  // namespace quil::gui
