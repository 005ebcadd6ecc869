// Line attributes: width, dashing and colour.
#pragma once

namespace quil::gui::context {

class SDrawPen {
 public:
  int width;    // X line width in pixels
  bool dashed;  // on-off dashes when true, solid otherwise
  int colour;   // pixel

  SDrawPen(int colourPixel, int lineWidth, bool isDashed) : width(lineWidth), dashed(isDashed), colour(colourPixel) {}
};

}  // namespace quil::gui::context
