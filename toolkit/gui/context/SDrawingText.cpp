// Horizontal text and labels of the drawing context.
#include <cstring>

#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SDrawing.h"

namespace quil::gui::context {

namespace {

// Draws single lines of text with XDrawString, which positions text by its baseline, so the
// callers' coordinates are converted first. DrawText adds the ascent to a top edge, while
// DrawLabel works out baseline and left edge from a rectangle and alignment flags. DrawLabelRect
// paints a background and then goes through DrawLabel.
int Length(const char* s) { return static_cast<int>(std::strlen(s)); }

// The baseline of a line of the font aligned in r.
int LabelBaseline(const XFontStruct* metrics, const math::geom::Rectangle<int, 2>& r, int align) {
  if ((align & kAlignTop) != 0) return r.top + metrics->ascent;
  if ((align & kAlignBottom) != 0) return r.bottom - metrics->descent;
  // With an ascent of 11 in a box from 10 to 30 this gives 10 + 5 + 10 - 1 = 24. The descent plays
  // no part.
  return r.top + (metrics->ascent >> 1) + ((r.bottom - r.top) >> 1) - 1;
}

// Left wins if both flags are set. Centring halves box and text separately: 21 pixels in a box
// from 0 to 50 start at 25 - 10 = 15. Text wider than the box starts to the left of it.
int LabelLeft(int textWidth, const math::geom::Rectangle<int, 2>& r, int align) {
  if ((align & kAlignLeft) != 0) return r.left;
  if ((align & kAlignRight) != 0) return r.right - textWidth;
  return r.left + ((r.right - r.left) >> 1) - (textWidth >> 1);
}

}  // namespace

void SDrawing::DrawText(const char* s, int x, int y) {
  SDrawFont* const textFont = TextFont();
  if (textFont == nullptr || EmptyText(s)) return;
  const DrawTarget t = Target();
  if (!t) return;
  XDrawString(t.display, t.drawable, t.gc, x, y + textFont->metrics->ascent, s, Length(s));
}

void SDrawing::DrawText(const char* s, const Point& p) { DrawText(s, p.x, p.y); }

void SDrawing::DrawText(const String& s, int x, int y) {
  if (s.Size() == 0) return;
  DrawText(s.Text(), x, y);
}

void SDrawing::DrawText(const String& s, const Point& p) { DrawText(s, p.x, p.y); }

void SDrawing::DrawLabel(const char* s, Rectangle r, int align, const Point& offset) {
  if (font == nullptr || EmptyText(s)) return;
  r = Moved(r, offset);
  if (!font->Loaded()) return;
  const DrawTarget t = Target();
  if (!t) return;
  const int length = Length(s);
  const int y = LabelBaseline(font->metrics, r, align);
  // Left-aligned text starts at r.left whatever its width, so measuring is skipped and the 0 is
  // never read.
  const bool needsWidth = (align & kAlignLeft) == 0;
  const int width = needsWidth ? XTextWidth(font->metrics, s, length) : 0;
  XDrawString(t.display, t.drawable, t.gc, LabelLeft(width, r, align), y, s, length);
}

void SDrawing::DrawLabel(const String& s, Rectangle r, int align, const Point& offset) {
  DrawLabel(s.Text(), r, align, offset);
}

// The label is drawn in the normal text colour: left at the fill colour it would vanish
// into the rectangle it was drawn on.
void SDrawing::DrawLabelRect(const char* s, const Rectangle& r, int pixel, const Point& offset) {
  // Without a font or text the rectangle is not painted either.
  if (font == nullptr || EmptyText(s)) return;
  const DrawTarget t = Target();
  if (!t) return;
  XSetForeground(t.display, t.gc, XPixel(pixel));
  FillRect(r);
  XSetForeground(t.display, t.gc, XPixel(textNormal));
  // Alignment 0 sets no flag, which centres the label both ways. The GC keeps the normal text
  // colour afterwards.
  DrawLabel(s, r, 0, offset);
}

void SDrawing::DrawLabelRect(const String& s, const Rectangle& r, int pixel, const Point& offset) {
  DrawLabelRect(s.Text(), r, pixel, offset);
}

}  // namespace quil::gui::context
