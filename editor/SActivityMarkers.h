// The activity markers along two edges of the routing matrix, one per controller: above the
// grid for the input columns, left of it for the output rows (editor/SLearnLayout.h). A lit
// marker says that its controller arrived (or was sent) a moment ago.
//
// They are painted into the panel's background image, which the idle pass may draw into:
// both strips then reach the screen with one repaint of the panel.
#pragma once

namespace quil::gui::context {
class SDrawing;
}

class SActivityMarkers {
 public:
  static constexpr int kMarkers = 128;
  static constexpr int kLitColourId = 13;           // (0, 255, 0)
  static constexpr int kInputGroundColourId = 5;    // the program box's
  static constexpr int kOutputGroundColourId = 24;  // the panel's

  // Lights the markers set in the two arrays and darkens the others; true when that
  // changed any.
  bool Light(const bool (&inputs)[kMarkers], const bool (&outputs)[kMarkers]);
  bool InputLit(int c) const { return c >= 0 && c < kMarkers && inputs_[c]; }
  bool OutputLit(int c) const { return c >= 0 && c < kMarkers && outputs_[c]; }

  // Both strips as they are, onto the drawing's current device (in panel coordinates).
  void Paint(quil::gui::context::SDrawing* drawing) const;

 private:
  bool inputs_[kMarkers] = {};
  bool outputs_[kMarkers] = {};
};
