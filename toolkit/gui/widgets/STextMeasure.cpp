/*
 * Measures text line by line in an X font and cuts a rectangle into one strip per line.
 * MeasureLines walks the text once, hands each non-empty segment to MeasureSegment and folds the
 * result into a maximum width and a sum of heights. BlockLineRects uses no font and no text, so
 * the line count has to come from its caller.
 */
#include "toolkit/gui/widgets/STextMeasure.h"

#include <X11/Xlib.h>

#include <cstring>

#include "toolkit/gui/context/SDrawFont.h"

namespace quil::gui {
namespace {

// XTextExtents works on the client's copy of the font metrics: no server round trip.
STextExtent MeasureSegment(XFontStruct* metrics, const char* text, std::size_t length) {
  int direction = 0;
  int ascent = 0;
  int descent = 0;
  XCharStruct overall{};
  // XTextExtents takes an int count, so a longer segment is measured only up to INT_MAX bytes.
  const int count = length > 0x7fffffff ? 0x7fffffff : static_cast<int>(length);
  XTextExtents(metrics, text, count, &direction, &ascent, &descent, &overall);
  return STextExtent{overall.width, ascent + descent};
}

}  // namespace

STextExtent MeasureLines(const char* text, const context::SDrawFont* font) {
  if (text == nullptr || *text == 0 || font == nullptr || font->metrics == nullptr) return STextExtent{};
  XFontStruct* const metrics = font->metrics;
  STextExtent total;
  int lastHeight = -1;   // height of the last non-empty line measured so far
  int emptyHeight = -1;  // fixed at the first empty line
  const char* line = text;
  for (;;) {
    const char* const end = std::strchr(line, '\n');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
    if (length > 0) {
      const STextExtent e = MeasureSegment(metrics, line, length);
      if (e.width > total.width) total.width = e.width;
      total.height += e.height;
      lastHeight = e.height;
    } else {
      if (emptyHeight < 0) emptyHeight = lastHeight >= 0 ? lastHeight : MeasureSegment(metrics, "W", 1).height;
      total.height += emptyHeight;
    }
    // Tested after measuring, so "A\n" makes one more round on the terminator and counts as two
    // lines.
    if (end == nullptr) break;
    line = end + 1;
  }
  return total;
}

std::vector<math::geom::Rectangle<int, 2>> BlockLineRects(const math::geom::Rectangle<int, 2>& block, int n) {
  using Rect = math::geom::Rectangle<int, 2>;
  std::vector<Rect> rects;
  if (n <= 0) return rects;
  if (n == 1) {
    rects.push_back(block);
    return rects;
  }
  // The division truncates: a height of 50 for 3 lines gives steps of 16, and the last strip runs
  // from 32 to 50, taking the 2 spare pixels.
  const int step = block.Height() / n;
  rects.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n - 1; ++k) {
    rects.push_back(Rect{block.left, block.top + k * step, block.right, block.top + (k + 1) * step});
  }
  rects.push_back(Rect{block.left, block.top + (n - 1) * step, block.right, block.bottom});
  return rects;
}

}  // namespace quil::gui
