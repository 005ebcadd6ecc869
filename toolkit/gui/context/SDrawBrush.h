// Fill attributes: a solid colour, or an alternate colour for any other style.
#pragma once

namespace quil::gui::context {

class SDrawBitmap;

class SDrawBrush {
 public:
  static constexpr int kSolid = -1;

  SDrawBitmap* bitmap;  // pattern bitmap, owned; no drawing reads it
  int style;            // kSolid, or anything else to select alternateColour
  int colour;           // pixel of a solid brush
  int alternateColour;  // pixel of every other style

  SDrawBrush(int colourPixel, int brushStyle, SDrawBitmap* pattern);
  ~SDrawBrush();
  SDrawBrush(const SDrawBrush&) = delete;
  SDrawBrush& operator=(const SDrawBrush&) = delete;

  // The colour the GC foreground takes for this brush.
  int EffectiveColour() const { return style == kSolid ? colour : alternateColour; }
};

}  // namespace quil::gui::context
