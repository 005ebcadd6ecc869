#include "toolkit/gui/SInfo.h"

#include <cstdio>

#include "toolkit/gui/SDispatch.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/dialogs/SMessageDialog.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::gui {
namespace {

// Guarded by the toolkit lock. Building the dialog takes that lock too (the registry of
// live controls), so a once-flag of its own could deadlock against a caller that already
// holds it; the lock alone makes concurrent first calls build one dialog.
SMessageDialog* infoDialog = nullptr;

// Nobody else reads our connection's events, and no editor may be open to do it: while the
// dialog is shown, the idle thread dispatches them, so it paints and its OK button works.
constexpr int kServeInterval = 22;  // ms
void (*serveFunction)(void*) = nullptr;

void ServeInfoDialog(void*) {
  if (infoDialog != nullptr && infoDialog->shown) DispatchPendingEvents(CurrentDisplay());
}

// The dialog's own idle timer: it goes with the dialog, and the idle thread with it when it
// is the last registration.
void StartServing() {
  if (infoDialog == nullptr || infoDialog->idleTimer != nullptr) return;
  serveFunction = &ServeInfoDialog;
  infoDialog->CreateIdleTimer(kServeInterval, false);
  infoDialog->CreateIdleFunction(&serveFunction, infoDialog);
}

void WriteToStandardError(const char* message, const char* title) {
  std::fprintf(stderr, "%s: %s\n", title != nullptr ? title : "", message != nullptr ? message : "");
  std::fflush(stderr);
}

}  // namespace

void SInfo(const char* message, const char* title) {
  WriteToStandardError(message, title);
  if (CurrentDisplay() == nullptr) return;

  const threading::SToolkitGuard hold;
  Display* const d = CurrentDisplay();
  if (d == nullptr) return;
  if (infoDialog == nullptr) infoDialog = new SMessageDialog();
  SMessageDialog* const dialog = infoDialog;
  dialog->SetMessage(message, title);
  dialog->Center();
  dialog->Foreground(true);
  dialog->Show();
  dialog->Foreground(true);
  dialog->shown = true;
  StartServing();
  XFlush(d);
}

void ReleaseInfoDialog() {
  const threading::SToolkitGuard hold;
  delete infoDialog;
  infoDialog = nullptr;
}

SMessageDialog* InfoDialog() {
  const threading::SToolkitGuard hold;
  return infoDialog;
}

}  // namespace quil::gui
