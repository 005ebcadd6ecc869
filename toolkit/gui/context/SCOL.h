// Colour allocation on the current display.
#pragma once

namespace quil::gui {

// The pixel of the colour (r, g, b), components 0 to 255, allocated on the default
// colormap of screen 0. The same components always give the same pixel on one display;
// nothing is ever freed. When the server refuses the colour the answer is the black pixel
// of screen 0, and without a display connection it is 0, so callers always get a pixel
// they can draw with.
int SCOL(int r, int g, int b);

// X wants pixels as unsigned long; going through unsigned int keeps a 32-bit pixel with
// its top bit set from being sign-extended on 64-bit builds.
inline unsigned long XPixel(int pixel) { return static_cast<unsigned int>(pixel); }

}  // namespace quil::gui
