/*
 * Turns an item's click into its index, stores it in selected and reports it before the menu
 * hides.
 */
#include "toolkit/gui/menus/SSingleOptionMenu.h"

namespace quil::gui {

SSingleOptionMenu::SSingleOptionMenu(SGlobals* g, SControl* p, unsigned int i, const char* n, int st, int x, int y,
                                     int w, int h, Window parentXWindow, bool flag)
    : SMenu(g, p, i, n, st, x, y, w, h, parentXWindow, flag) {
  EnableEventHandler(kEventClick);
  EnableEventHandler(kEventMenuSave);
  // Listening to itself causes no loop: IsItemEvent rejects the report, whose type is not a click.
  AddEventListener(this, kEventMenuSave);
}

void SSingleOptionMenu::ParseEvent(SEvent* event) {
  if (!IsItemEvent(event)) return;
  if (event->value == 1) {
    selected = IndexOf(event->sender);
    SaveState();
  }
  Hide();
}

void SSingleOptionMenu::SaveState() {
  SendEvent(kEventMenuSave, kEventKindValue, selected, 0.0f, nullptr, this, nullptr);
}

}  // namespace quil::gui
