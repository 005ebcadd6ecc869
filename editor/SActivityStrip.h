// A strip of 128 activity markers along one edge of the routing matrix, one per controller:
// above the grid for the input columns, left of it for the output rows. A lit marker says
// that its controller arrived (or was sent) a moment ago.
//
// It paints its window itself, from its event handling: a change repaints only the markers
// it changed, one small request each, or the whole strip when many changed at once.
#pragma once

#include "toolkit/gui/SWindow.h"

class SActivityStrip : public quil::gui::SWindow {
 public:
  static constexpr int kMarkers = 128;
  static constexpr int kLitColourId = 13;  // (0, 255, 0)
  // More changes than this in one update repaint the whole strip.
  static constexpr int kMostSingleRepaints = 8;

  // Markers side by side along the strip's length: left to right when it is wider than
  // high, else top to bottom. `groundColourId` is what an unlit marker shows.
  SActivityStrip(SGlobals* globals, quil::gui::SControl* parent, unsigned int id, const char* name, int x, int y,
                 int w, int h, Window parentWindow, int groundColourId);

  // Lights the markers set in `lit` and darkens the others, repainting what changed.
  void Light(const bool (&lit)[kMarkers]);
  bool Lit(int marker) const { return marker >= 0 && marker < kMarkers && lit_[marker]; }

  void Draw(const quil::gui::Rect2& r) override;
  // Repaints one marker.
  void DrawArea(unsigned int marker) override;

 private:
  quil::gui::Rect2 MarkerRect(int marker) const;
  void Fill(int colourId, const quil::gui::Rect2& r);
  bool lit_[kMarkers] = {};
  const bool across_;
  const int groundColourId_;
};
