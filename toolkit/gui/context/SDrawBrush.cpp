/*
 * Holds fill attributes and deletes the pattern bitmap with the brush, so a pattern must not be
 * shared between brushes.
 */
#include "toolkit/gui/context/SDrawBrush.h"

#include "toolkit/gui/context/SDrawBitmap.h"

namespace quil::gui::context {

// The alternate colour starts at pixel 0, which a non-solid brush uses until the field is set.
SDrawBrush::SDrawBrush(int colourPixel, int brushStyle, SDrawBitmap* pattern)
    : bitmap(pattern), style(brushStyle), colour(colourPixel), alternateColour(0) {}

SDrawBrush::~SDrawBrush() {
  delete bitmap;
  bitmap = nullptr;
}

}  // namespace quil::gui::context
