// Batched rectangles of the drawing context: one fill request and one outline request
// per GC state instead of one request per rectangle.
#include <vector>

#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawing.h"

namespace quil::gui::context {

namespace {

// What a filled or outlined rectangle's pixels depend on, besides the drawable and the
// clip (which only requests through Target change, and those flush first).
constexpr unsigned long kKeyMask = GCFunction | GCPlaneMask | GCForeground | GCBackground | GCLineWidth |
                                   GCLineStyle | GCCapStyle | GCJoinStyle | GCFillStyle;

bool SameKey(const XGCValues& a, const XGCValues& b) {
  return a.function == b.function && a.plane_mask == b.plane_mask && a.foreground == b.foreground &&
         a.background == b.background && a.line_width == b.line_width && a.line_style == b.line_style &&
         a.cap_style == b.cap_style && a.join_style == b.join_style && a.fill_style == b.fill_style;
}

}  // namespace

class SDrawBatch {
 public:
  struct Group {
    XGCValues key{};
    std::vector<XRectangle> fills;
    std::vector<XRectangle> outlines;
  };

  Display* display = nullptr;
  GC gc = nullptr;
  Drawable drawable = 0;
  // Groups keep their storage from batch to batch, so a repeated redraw allocates nothing.
  std::vector<Group> groups;
  std::size_t used = 0;

  bool Pending() const { return used > 0; }
  bool SameTarget(Display* d, GC g, Drawable w) const { return display == d && gc == g && drawable == w; }

  Group& GroupFor(const XGCValues& key) {
    for (std::size_t i = 0; i < used; ++i) {
      if (SameKey(groups[i].key, key)) return groups[i];
    }
    if (used == groups.size()) groups.emplace_back();
    Group& g = groups[used++];
    g.key = key;
    return g;
  }

  void Send() {
    if (!Pending()) return;
    XGCValues saved{};
    XGetGCValues(display, gc, kKeyMask, &saved);
    for (std::size_t i = 0; i < used; ++i) {
      Group& g = groups[i];
      if (g.fills.empty()) continue;
      XChangeGC(display, gc, kKeyMask, &g.key);
      XFillRectangles(display, drawable, gc, g.fills.data(), static_cast<int>(g.fills.size()));
    }
    for (std::size_t i = 0; i < used; ++i) {
      Group& g = groups[i];
      if (g.outlines.empty()) continue;
      XChangeGC(display, gc, kKeyMask, &g.key);
      XDrawRectangles(display, drawable, gc, g.outlines.data(), static_cast<int>(g.outlines.size()));
    }
    // The GC ends as the rectangles drawn one by one would have left it.
    XChangeGC(display, gc, kKeyMask, &saved);
    for (std::size_t i = 0; i < used; ++i) {
      groups[i].fills.clear();
      groups[i].outlines.clear();
    }
    used = 0;
  }
};

void SDrawing::BeginBatch() {
  if (batch == nullptr) batch = new SDrawBatch();
  ++batchDepth;
}

void SDrawing::EndBatch() {
  if (batchDepth == 0) return;
  if (--batchDepth == 0) FlushBatch();
}

void SDrawing::FlushBatch() {
  if (batch != nullptr) batch->Send();
}

bool SDrawing::Collect(int x, int y, int w, int h, bool outline) {
  const DrawTarget t = CurrentTarget();
  if (!t) return false;
  if (batch->Pending() && !batch->SameTarget(t.display, t.gc, t.drawable)) batch->Send();
  batch->display = t.display;
  batch->gc = t.gc;
  batch->drawable = t.drawable;
  XGCValues key{};
  XGetGCValues(t.display, t.gc, kKeyMask, &key);
  SDrawBatch::Group& g = batch->GroupFor(key);
  const XRectangle r{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                     static_cast<unsigned short>(h)};
  (outline ? g.outlines : g.fills).push_back(r);
  return true;
}

void SDrawing::DeleteBatch() {
  FlushBatch();
  delete batch;
  batch = nullptr;
  batchDepth = 0;
}

}  // namespace quil::gui::context
