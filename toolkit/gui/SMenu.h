// A menu window. It belongs to the window that shows it.
#pragma once

#include "toolkit/gui/SWindow.h"

namespace quil::gui {

class SMenu : public SWindow {
 public:
  using SWindow::SWindow;
  SWindow* owner = nullptr;  // not owned
};

}  // namespace quil::gui
