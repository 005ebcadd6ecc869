#include "toolkit/gui/SInfo.h"

#include <cstdio>

#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/dialogs/SMessageDialog.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::gui {
namespace {

// Guarded by the toolkit lock. Building the dialog takes that lock too (the registry of
// live controls), so a once-flag of its own could deadlock against a caller that already
// holds it; the lock alone makes concurrent first calls build one dialog.
SMessageDialog* infoDialog = nullptr;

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
