// Primitives, seven-segment digits and copies of the drawing context.
#include <X11/Xmu/Drawing.h>

#include <vector>

#include "toolkit/gui/XGeometry.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawImage.h"
#include "toolkit/gui/context/SDrawing.h"

namespace quil::gui::context {

namespace {

// Turns shape calls into single Xlib or Xmu requests. A primitive that draws directly asks
// Target() for the display, drawable and GC, returns without drawing if there is none, and uses
// whatever state that GC currently holds. Point and rectangle overloads unpack their arguments
// into the integer versions, so checks and coordinate rules live there. DrawRect and FillRect can
// also be collected as a batch instead of being sent. The ellipse, chord and pie calls share
// DrawOrFillArc, and digits are built from DrawLine. Copies from another device use the source's
// GC, while client images go through the drawing's own.
constexpr int kUnitsPerDegree = 64;  // X angles are in 64ths of a degree

// X takes extents as unsigned 16-bit numbers: a reversed rectangle would turn into a
// shape 65535 pixels wide, so it draws nothing instead.
bool Reversed(int extentX, int extentY) { return extentX < 0 || extentY < 0; }

// Callers must have ruled out negative values with Reversed first, since -1 would convert to
// 4294967295. Zero passes both functions.
unsigned int Extent(int e) { return static_cast<unsigned int>(e); }

// One line of a seven-segment digit, as offsets from the digit's origin. Columns 1 and 5
// are the left and right edges (2 and 3 for the one), rows 3, 6 and 9 top, middle and
// bottom. A zero start ends a digit.
struct Segment {
  int x1, y1, x2, y2;
};

// Rows with fewer than five segments are filled up with zeros by the initialiser, which gives them
// their end mark. The digits 2, 5, 6, 8 and 9 use all five entries and have no mark, so a reader
// must also stop at the end of the row.
constexpr Segment kDigitSegments[10][5] = {
    {{1, 3, 5, 3}, {1, 3, 1, 9}, {5, 3, 5, 9}, {1, 9, 5, 9}},                 // 0
    {{2, 3, 3, 3}, {3, 3, 3, 9}},                                             // 1
    {{1, 3, 5, 3}, {5, 3, 5, 6}, {5, 6, 1, 6}, {1, 6, 1, 9}, {1, 9, 5, 9}},   // 2
    {{1, 3, 5, 3}, {5, 3, 5, 9}, {1, 6, 5, 6}, {1, 9, 5, 9}},                 // 3
    {{1, 3, 1, 6}, {1, 6, 5, 6}, {5, 3, 5, 9}},                               // 4
    {{1, 3, 5, 3}, {1, 3, 1, 6}, {1, 6, 5, 6}, {5, 6, 5, 9}, {1, 9, 5, 9}},   // 5
    {{1, 3, 5, 3}, {1, 3, 1, 9}, {1, 6, 5, 6}, {5, 6, 5, 9}, {1, 9, 5, 9}},   // 6
    {{1, 3, 5, 3}, {5, 3, 5, 9}},                                             // 7
    {{1, 3, 5, 3}, {1, 3, 1, 9}, {1, 6, 5, 6}, {5, 3, 5, 9}, {1, 9, 5, 9}},   // 8
    {{1, 3, 5, 3}, {1, 3, 1, 6}, {1, 6, 5, 6}, {5, 3, 5, 9}, {1, 9, 5, 9}},   // 9
};

// The count must not be negative, because reserve would see it as a huge size. DrawPoly and
// FillPoly both turn away counts below two before calling.
std::vector<XPoint> ToXPoints(const math::geom::Point<int, 2>* points, int count) {
  std::vector<XPoint> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(S2POINT(points[i]));
  return out;
}

}  // namespace

// One arc request: the arc mode is set (and stays in the GC), then the arc of the box
// (x1, y1)-(x2, y2) is drawn or filled from start over extent, both in degrees.
void SDrawing::DrawOrFillArc(bool filled, int mode, int x1, int y1, int x2, int y2, int start, int extent) {
  const DrawTarget t = Target();
  // The full difference is used, without the pixel that DrawRect takes off, so the box of an
  // outline reaches column x2 and row y2.
  if (!t || Reversed(x2 - x1, y2 - y1)) return;
  XSetArcMode(t.display, t.gc, mode);
  auto* const request = filled ? XFillArc : XDrawArc;
  // X counts angles counter-clockwise from three o'clock, and the second one is a sweep relative
  // to the first, not an end angle. A start of 90 and an extent of 90 are sent as 5760 and 5760
  // and run from twelve to nine o'clock.
  request(t.display, t.drawable, t.gc, x1, y1, Extent(x2 - x1), Extent(y2 - y1), start * kUnitsPerDegree,
          extent * kUnitsPerDegree);
}

void SDrawing::DrawPoint(int x, int y) {
  const DrawTarget t = Target();
  if (!t) return;
  XDrawPoint(t.display, t.drawable, t.gc, x, y);
}

void SDrawing::DrawPoint(const Point& p) { DrawPoint(p.x, p.y); }

void SDrawing::DrawLine(int x1, int y1, int x2, int y2) {
  const DrawTarget t = Target();
  if (!t) return;
  XDrawLine(t.display, t.drawable, t.gc, x1, y1, x2, y2);
}

void SDrawing::DrawLine(const Point& a, const Point& b) { DrawLine(a.x, a.y, b.x, b.y); }

// The right and bottom edges are exclusive. X draws an outline one pixel wider than the width it
// is given, hence the subtraction: x1 = 10 and x2 = 20 give w = 9, and a thin outline covers
// columns 10 to 19, the same ones FillRect paints. A box one pixel wide gives w = 0 and is still
// drawn.
void SDrawing::DrawRect(int x1, int y1, int x2, int y2) {
  // An outline on the outermost covered pixels: an empty rectangle has none.
  const int w = x2 - x1 - 1;
  const int h = y2 - y1 - 1;
  // This comes before Target() because collecting needs no drawable. The extents are handed over
  // already reduced by one, and the last argument tells an outline (true) from a fill (false).
  if (Batching()) {
    if (!Reversed(w, h)) Collect(x1, y1, w, h, true);
    return;
  }
  const DrawTarget t = Target();
  if (!t) return;
  if (Reversed(w, h)) return;
  XDrawRectangle(t.display, t.drawable, t.gc, x1, y1, Extent(w), Extent(h));
}

void SDrawing::DrawRect(const Point& a, const Point& b) { DrawRect(a.x, a.y, b.x, b.y); }

void SDrawing::DrawRect(const Rectangle& r) { DrawRect(r.left, r.top, r.right, r.bottom); }

void SDrawing::DrawRoundedRect(int x1, int y1, int x2, int y2, int ew, int eh) {
  const DrawTarget t = Target();
  if (!t) return;
  const int w = x2 - x1 - 1;
  const int h = y2 - y1 - 1;
  // The Xmu call takes signed extents, so they go in without Extent, but reversed boxes are still
  // refused here.
  if (Reversed(w, h)) return;
  XmuDrawRoundedRectangle(t.display, t.drawable, t.gc, x1, y1, w, h, ew, eh);
}

void SDrawing::DrawRoundedRect(const Point& a, const Point& b, int ew, int eh) {
  DrawRoundedRect(a.x, a.y, b.x, b.y, ew, eh);
}

void SDrawing::DrawRoundedRect(const Rectangle& r, int ew, int eh) {
  DrawRoundedRect(r.left, r.top, r.right, r.bottom, ew, eh);
}

void SDrawing::DrawPixelNumber(int x, int y, int digit) {
  if (digit < 0 || digit > 9) return;
  // For digit 1 at (10, 20) this draws (12, 23)-(13, 23) and (13, 23)-(13, 29), then meets the
  // zero entry and stops.
  for (const Segment& s : kDigitSegments[digit]) {
    if (s.x1 == 0 && s.y1 == 0) break;
    DrawLine(x + s.x1, y + s.y1, x + s.x2, y + s.y2);
  }
}

void SDrawing::DrawPixelNumber(const Point& p, int digit) { DrawPixelNumber(p.x, p.y, digit); }

void SDrawing::DrawVerticalPixelNumber(int, int, int, bool) {}

void SDrawing::DrawVerticalPixelNumber(const Point& p, int digit, bool flag) {
  DrawVerticalPixelNumber(p.x, p.y, digit, flag);
}

void SDrawing::DrawPixelLabel(const char*, int, int) {}

void SDrawing::DrawVerticalPixelLabel(const char*, int, int, bool) {}

void SDrawing::DrawEllipse(int x1, int y1, int x2, int y2) {
  DrawOrFillArc(false, ArcPieSlice, x1, y1, x2, y2, 0, 360);
}

void SDrawing::DrawChord(int x1, int y1, int x2, int y2, int a1, int a2) {
  DrawOrFillArc(false, ArcChord, x1, y1, x2, y2, a1, a2);
}

void SDrawing::DrawPie(int x1, int y1, int x2, int y2, int a1, int a2) {
  DrawOrFillArc(false, ArcPieSlice, x1, y1, x2, y2, a1, a2);
}

void SDrawing::DrawArc(int, int, int, int, int, int) {}

void SDrawing::DrawBezier(const Point*, int) {}

// The points are absolute and joined in order, with no line from the last back to the first: three
// points give two lines. A caller wanting a closed outline must repeat the first point at the end.
void SDrawing::DrawPoly(const Point* points, int count) {
  if (points == nullptr || count <= 1) return;
  const DrawTarget t = Target();
  if (!t) return;
  std::vector<XPoint> xpoints = ToXPoints(points, count);
  XDrawLines(t.display, t.drawable, t.gc, xpoints.data(), count, CoordModeOrigin);
}

// Unlike DrawRect, the extents are passed on whole: x1 = 10 and x2 = 20 fill ten columns, 10 to
// 19. An empty rectangle is not reversed, so when batching it is collected with a zero extent.
void SDrawing::FillRect(int x1, int y1, int x2, int y2) {
  if (Batching()) {
    if (!Reversed(x2 - x1, y2 - y1)) Collect(x1, y1, x2 - x1, y2 - y1, false);
    return;
  }
  const DrawTarget t = Target();
  if (!t || Reversed(x2 - x1, y2 - y1)) return;
  XFillRectangle(t.display, t.drawable, t.gc, x1, y1, Extent(x2 - x1), Extent(y2 - y1));
}

void SDrawing::FillRect(const Point& a, const Point& b) { FillRect(a.x, a.y, b.x, b.y); }

void SDrawing::FillRect(const Rectangle& r) { FillRect(r.left, r.top, r.right, r.bottom); }

void SDrawing::FillRoundedRect(int x1, int y1, int x2, int y2, int ew, int eh) {
  const DrawTarget t = Target();
  if (!t || Reversed(x2 - x1, y2 - y1)) return;
  XmuFillRoundedRectangle(t.display, t.drawable, t.gc, x1, y1, x2 - x1, y2 - y1, ew, eh);
}

void SDrawing::FillRoundedRect(const Point& a, const Point& b, int ew, int eh) {
  FillRoundedRect(a.x, a.y, b.x, b.y, ew, eh);
}

void SDrawing::FillRoundedRect(const Rectangle& r, int ew, int eh) {
  FillRoundedRect(r.left, r.top, r.right, r.bottom, ew, eh);
}

void SDrawing::FillEllipse(int x1, int y1, int x2, int y2) {
  DrawOrFillArc(true, ArcPieSlice, x1, y1, x2, y2, 0, 360);
}

// The chord mode closes the filled area with a straight line between the ends of the arc, whereas
// the pie mode in FillPie joins both ends to the centre.
void SDrawing::FillChord(int x1, int y1, int x2, int y2, int a1, int a2) {
  DrawOrFillArc(true, ArcChord, x1, y1, x2, y2, a1, a2);
}

void SDrawing::FillPie(int x1, int y1, int x2, int y2, int a1, int a2) {
  DrawOrFillArc(true, ArcPieSlice, x1, y1, x2, y2, a1, a2);
}

// X closes the outline itself, so the first point need not be repeated. Nonconvex promises the
// server that the edges do not cross each other; for a path that does cross itself the painted
// area is undefined.
void SDrawing::FillPoly(const Point* points, int count) {
  if (points == nullptr || count <= 1) return;
  const DrawTarget t = Target();
  if (!t) return;
  std::vector<XPoint> xpoints = ToXPoints(points, count);
  XFillPolygon(t.display, t.drawable, t.gc, xpoints.data(), count, Nonconvex, CoordModeOrigin);
}

void SDrawing::PathStart() {}
void SDrawing::PathStroke() {}
void SDrawing::PathFill() {}
void SDrawing::PathStrokeFill() {}
void SDrawing::PathEnd() {}

void SDrawing::DrawBitmap(SDrawBitmap*, int, int, int, int) {}

void SDrawing::DrawBitmap(SDrawBitmap*, const Rectangle&) {}

// The left, top, right and bottom values select the area in the source, with right and bottom
// exclusive, and (x, y) is where its top left corner lands. Left 10 and right 30 copy the 20
// columns 10 to 29.
void SDrawing::DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom) {
  if (source == nullptr) return;
  const DrawTarget t = Target();
  if (!t) return;
  GC const sourceGc = source->Get();
  const Drawable from = source->GetDrawable();
  if (sourceGc == nullptr || from == 0 || Reversed(right - left, bottom - top)) return;
  // The source's own GC: the drawing's colours and logic do not change the copy.
  XCopyArea(t.display, from, t.drawable, sourceGc, left, top, Extent(right - left), Extent(bottom - top), x, y);
}

void SDrawing::DrawMemory(SDrawDevice* source, const Point& at, const Rectangle& area) {
  DrawMemory(source, at.x, at.y, area.left, area.top, area.right, area.bottom);
}

// The copy is the same for every alpha value.
void SDrawing::DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom,
                          unsigned char /*alpha*/) {
  DrawMemory(source, x, y, left, top, right, bottom);
}

void SDrawing::DrawMemory(SDrawDevice* source, const Point& at, const Rectangle& area, unsigned char alpha) {
  DrawMemory(source, at.x, at.y, area.left, area.top, area.right, area.bottom, alpha);
}

void SDrawing::DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom,
                          int /*index*/, SDrawBitmapMask* /*mask*/) {
  DrawMemory(source, x, y, left, top, right, bottom);
}

void SDrawing::DrawMemory(SDrawDevice* source, const Point& at, const Rectangle& area, int index,
                          SDrawBitmapMask* mask) {
  DrawMemory(source, at.x, at.y, area.left, area.top, area.right, area.bottom, index, mask);
}

// Only the left and top of the destination are used. The size comes from the source rectangle, so
// the picture is never scaled to fit. The drawing's own GC applies here, including its function,
// plane mask and clipping.
void SDrawing::DrawImage(SDrawImage* image, const Rectangle& source, const Rectangle& destination) {
  if (image == nullptr || image->image == nullptr) return;
  const DrawTarget t = Target();
  if (!t || Reversed(source.Width(), source.Height())) return;
  XPutImage(t.display, t.drawable, t.gc, image->image, source.left, source.top, destination.left, destination.top,
            Extent(source.Width()), Extent(source.Height()));
}

}  // namespace quil::gui::context
