// A message for the user that does not wait for an answer.
#pragma once

namespace quil::gui {

class SMessageDialog;

// Writes "<title>: <message>\n" to standard error (command-line hosts and logs show it)
// and, when there is a display connection, shows the message in the process-wide message
// dialog, centred on its monitor. Returns at once either way. Safe to call from any
// thread; concurrent first calls build one dialog.
void SInfo(const char* message, const char* title);

// Destroys the process-wide dialog. Called from the unload sequence while the display
// connection is still open; a later SInfo with a display builds a new one.
void ReleaseInfoDialog();

// The process-wide dialog, or null before the first SInfo with a display.
SMessageDialog* InfoDialog();

}  // namespace quil::gui
