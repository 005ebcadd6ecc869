// A menu that remembers the one item chosen last and reports it (event type 7, kind 1,
// value = the item's index, -1 for none) when an item reports a left click.
#pragma once

#include "toolkit/gui/SMenu.h"

namespace quil::gui {

class SSingleOptionMenu : public SMenu {
 public:
  int selected = -1;  // index of the chosen item

  SSingleOptionMenu(SGlobals* globals, SControl* parent, unsigned int id, const char* name, int style, int x, int y,
                    int w, int h, Window parentXWindow, bool flag);

  // An item's event with value 1 chooses it; any item event then hides the menu.
  void ParseEvent(SEvent* event) override;
  void SaveState() override;
};

}  // namespace quil::gui
