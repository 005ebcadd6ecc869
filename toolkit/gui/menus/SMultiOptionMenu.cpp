#include "toolkit/gui/menus/SMultiOptionMenu.h"

#include <algorithm>

namespace quil::gui {

SMultiOptionMenu::SMultiOptionMenu(SGlobals* g, SControl* p, unsigned int i, const char* n, int st, int x, int y,
                                   int w, int h, Window parentXWindow, bool flag)
    : SMenu(g, p, i, n, st, x, y, w, h, parentXWindow, flag) {}

void SMultiOptionMenu::SetClosingControl(SControl* control) {
  closingControl = control;
  if (control != nullptr) control->AddEventListener(this, kEventClick);
}

void SMultiOptionMenu::ParseEvent(SEvent* event) {
  if (!IsItemEvent(event)) return;
  if (closingControl != nullptr && event->sender == closingControl) {
    // Closing is when the collected choice is complete: report it, then go. Nothing else
    // reports it, so without this the choice would never reach the menu's listeners.
    SaveState();
    Hide();
    return;
  }
  // Every item chosen is recorded once, in the order chosen; a sender that is no item
  // records nothing (an index of -1 would name no item).
  const int index = IndexOf(event->sender);
  if (owner == nullptr || index < 0) return;
  if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) chosen.push_back(index);
}

void SMultiOptionMenu::SaveState() {
  if (owner == nullptr) return;
  SendEvent(kEventMenuSave, kEventKindData, 0, 0.0f, &chosen, this, nullptr);
}

}  // namespace quil::gui
