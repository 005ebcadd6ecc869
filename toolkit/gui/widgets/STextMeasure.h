// Measuring multi-line text in a core X font and sharing a text block among its lines, as
// labels, message dialogs and tooltips lay it out.
#pragma once

#include <vector>

#include "toolkit/math/geom.h"

namespace quil::gui::context {
class SDrawFont;
}

namespace quil::gui {

struct STextExtent {
  int width = 0;   // the widest line
  int height = 0;  // the sum of the line heights
};

// Splits text at each line feed (a final line feed leaves an empty last line) and
// measures every line with XTextExtents: its logical width, and the font's ascent plus
// descent as its height. An empty line counts the height of the last line measured
// before the first empty one, or that of "W" when there was none. Null or empty text,
// or a font without metrics, gives 0 x 0. Nothing is wrapped.
STextExtent MeasureLines(const char* text, const context::SDrawFont* font);

// The rectangles of n lines in a text block: one line takes the whole block; more share
// its height in equal integer steps, the last line reaching the block's bottom. None for
// n <= 0.
std::vector<math::geom::Rectangle<int, 2>> BlockLineRects(const math::geom::Rectangle<int, 2>& block, int n);

}  // namespace quil::gui
