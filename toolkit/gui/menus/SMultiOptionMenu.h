// A menu that collects the items chosen while it is open, each index once, and reports
// them (event type 7, kind 4, data = &chosen) when its closing control closes it.
#pragma once

#include <vector>

#include "toolkit/gui/SMenu.h"

namespace quil::gui {

class SMultiOptionMenu : public SMenu {
 public:
  std::vector<int> chosen;             // item indices in the order chosen
  SControl* closingControl = nullptr;  // an event from it closes the menu; not owned

  SMultiOptionMenu(SGlobals* globals, SControl* parent, unsigned int id, const char* name, int style, int x, int y,
                   int w, int h, Window parentXWindow, bool flag);

  // The menu listens to the control (an item or not) from now on.
  void SetClosingControl(SControl* control);
  void ParseEvent(SEvent* event) override;
  // Only a menu with an owner reports.
  void SaveState() override;
};

}  // namespace quil::gui
