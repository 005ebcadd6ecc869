// A strip of 128 activity markers along one edge of the routing matrix, one per controller:
// above the grid for the input columns, left of it for the output rows. A lit marker says
// that its controller arrived (or was sent) a moment ago.
//
// It paints its window itself, from its event handling, in two requests: its ground, and
// the lit markers batched. An update that changes nothing asks for no repaint.
#pragma once

#include "toolkit/gui/SWindow.h"

class SActivityStrip : public quil::gui::SWindow {
 public:
  static constexpr int kMarkers = 128;
  static constexpr int kLitColourId = 13;  // (0, 255, 0)

  // Markers side by side along the strip's length: left to right when it is wider than
  // high, else top to bottom. `groundColourId` is what an unlit marker shows.
  SActivityStrip(SGlobals* globals, quil::gui::SControl* parent, unsigned int id, const char* name, int x, int y,
                 int w, int h, Window parentWindow, int groundColourId);

  // Lights the markers set in `lit` and darkens the others. When that changed any, asks for
  // a repaint without flushing it (the caller sends its requests together) and says so.
  bool Light(const bool (&lit)[kMarkers]);
  bool Lit(int marker) const { return marker >= 0 && marker < kMarkers && lit_[marker]; }

  void Draw(const quil::gui::Rect2& r) override;

 private:
  quil::gui::Rect2 MarkerRect(int marker) const;
  void Fill(int colourId, const quil::gui::Rect2& r);
  bool lit_[kMarkers] = {};
  const bool across_;
  const int groundColourId_;
};
