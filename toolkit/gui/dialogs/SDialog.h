// A top-level toolkit window that can be shown, brought to the front and closed, and
// that can run its own modal event loop on the calling thread.
#pragma once

#include <atomic>

#include "toolkit/gui/SWindow.h"

class SGlobals;

namespace quil::gui::context {
class SDrawFont;
}

namespace quil::gui {

class SCursor;

// Style of a dialog window: popup with all input, the default frame look.
inline constexpr int kDialogStyle = 0x880101;

// What ended a modal loop.
inline constexpr int kModalClosed = 1;          // CloseDialog, e.g. from the OK button
inline constexpr int kModalWindowManager = 0;   // a WM_PROTOCOLS message; the dialog stays shown
inline constexpr int kModalNoDisplay = -1;      // nothing to wait on

class SDialog : public SWindow {
 public:
  bool shown = false;         // shown, and not closed since
  std::atomic<bool> modalRunning{false};  // the modal loop runs while this is set
  context::SDrawFont* titleFont = nullptr;  // owned; the title line and the button
  // Owned: a dialog does not share the editor's record. SControl::globals points to the
  // same record once the window is created.
  SGlobals* globals = nullptr;
  SCursor* cursor = nullptr;  // owned; the default cursor of the dialog's window

  SDialog();
  ~SDialog() override;

  // Hides the dialog, ends a running modal loop and destroys the idle timer that served it.
  // The dispatch calls it when the window manager asks the dialog to close.
  void CloseDialog() override;
  virtual void ShowDialog();
  // Shows the dialog and dispatches the display's events until the dialog is closed or
  // any window-manager protocol message arrives. Returns one of the kModal values.
  virtual int ShowModal();

 protected:
  // Destroys the children, last first, so that none outlives what the dialog owns.
  void DestroyChildControls();
  int RunModalLoop();
};

}  // namespace quil::gui
