// Hover feedback for widgets whose frame changes colour while the pointer is over them.
#pragma once

namespace quil::gui {

class SIHoverable {
 public:
  int hoverColourActive = 0;  // frame pixel while hovering with the value on
  int hoverColourNormal = 0;  // frame pixel while hovering with the value off
  bool hovering = false;

  virtual ~SIHoverable() = default;
  virtual void SetHoverColours(int normal, int active) {
    hoverColourNormal = normal;
    hoverColourActive = active;
  }
};

}  // namespace quil::gui
