/*
 * Turns 8-bit colour components into a pixel by asking the X server for a matching colormap entry.
 */
#include "toolkit/gui/context/SCOL.h"

#include <X11/Xlib.h>

#include "toolkit/gui/XConnection.h"

namespace quil::gui {

// Clamps to 0 to 255, then moves the value to the high byte of X's 16-bit range: 255 gives 65280,
// and 300 gives the same.
static unsigned short Component16(int c) {
  const int clamped = c < 0 ? 0 : (c > 255 ? 255 : c);
  return static_cast<unsigned short>(clamped << 8);
}

int SCOL(int r, int g, int b) {
  Display* const display = CurrentDisplay();
  if (display == nullptr) return 0;
  XColor colour{};
  colour.red = Component16(r);
  colour.green = Component16(g);
  colour.blue = Component16(b);
  colour.flags = DoRed;  // the flags byte is 1, as our colour records have always carried it
  if (XAllocColor(display, XDefaultColormap(display, 0), &colour) == 0) {
    return static_cast<int>(BlackPixel(display, 0));
  }
  return static_cast<int>(colour.pixel);
}

}  // namespace quil::gui
