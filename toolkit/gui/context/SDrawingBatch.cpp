// Batched rectangles of the drawing context: one fill request and one outline request
// per GC state instead of one request per rectangle. While a batch runs, pens and brushes
// change a copy of the GC's state, which the GC takes when the batch is sent.
#include <vector>

#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawBrush.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawPen.h"
#include "toolkit/gui/context/SDrawing.h"

namespace quil::gui::context {

namespace {

// What a filled or outlined rectangle's pixels depend on, besides the drawable and the
// clip (which only requests through Target change, and those flush first).
constexpr unsigned long kKeyMask = GCFunction | GCPlaneMask | GCForeground | GCBackground | GCLineWidth |
                                   GCLineStyle | GCCapStyle | GCJoinStyle | GCFillStyle;

bool SameKey(const XGCValues& a, const XGCValues& b) {
  return a.foreground == b.foreground && a.line_width == b.line_width && a.line_style == b.line_style &&
         a.function == b.function && a.plane_mask == b.plane_mask && a.background == b.background &&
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

  SDrawDevice* device = nullptr;  // the device whose target is tracked
  Display* display = nullptr;
  GC gc = nullptr;
  Drawable drawable = 0;
  XGCValues state{};        // the GC as the calls so far would have left it
  bool stateValid = false;  // false: the GC itself is up to date
  // Groups keep their storage from batch to batch, so a repeated redraw allocates nothing.
  std::vector<Group> groups;
  std::size_t used = 0;
  std::size_t last = 0;  // the group used last: runs of one colour find it at once

  // Takes over the target's GC state; false for a target that draws nothing.
  bool Track(Display* d, GC g, Drawable w) {
    if (d == nullptr || g == nullptr || w == 0) return false;
    if (stateValid && (display != d || gc != g || drawable != w)) Send();
    if (!stateValid) {
      display = d;
      gc = g;
      drawable = w;
      XGetGCValues(display, gc, kKeyMask, &state);
      stateValid = true;
    }
    return true;
  }

  Group& GroupForState() {
    if (last < used && SameKey(groups[last].key, state)) return groups[last];
    for (std::size_t i = 0; i < used; ++i) {
      if (SameKey(groups[i].key, state)) {
        last = i;
        return groups[i];
      }
    }
    if (used == groups.size()) groups.emplace_back();
    last = used++;
    Group& g = groups[last];
    g.key = state;
    return g;
  }

  void Send() {
    if (!stateValid) return;
    for (std::size_t i = 0; i < used; ++i) {
      Group& g = groups[i];
      if (g.fills.empty()) continue;
      XChangeGC(display, gc, kKeyMask, &g.key);
      XFillRectangles(display, drawable, gc, g.fills.data(), static_cast<int>(g.fills.size()));
    }
    for (std::size_t i = 0; i < used; ++i) {
      Group& g = groups[i];
      if (g.outlines.empty()) continue;
      XGCValues values = g.key;
      // A solid one-pixel outline of a rectangle covers the same pixels as the server's
      // thin line, which it draws many times faster than a wide line of width 1.
      if (values.line_width == 1 && values.line_style == LineSolid && values.function == GXcopy) {
        values.line_width = 0;
      }
      XChangeGC(display, gc, kKeyMask, &values);
      XDrawRectangles(display, drawable, gc, g.outlines.data(), static_cast<int>(g.outlines.size()));
    }
    // The GC ends as the calls made one by one would have left it.
    XChangeGC(display, gc, kKeyMask, &state);
    for (std::size_t i = 0; i < used; ++i) {
      groups[i].fills.clear();
      groups[i].outlines.clear();
    }
    used = 0;
    last = 0;
    stateValid = false;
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

bool SDrawing::TrackBatch() {
  // A device keeps its GC and drawable while it is current, so its target is asked once.
  if (batch->stateValid && batch->device == device) return true;
  const DrawTarget t = CurrentTarget();
  if (!batch->Track(t.display, t.gc, t.drawable)) return false;
  batch->device = device;
  return true;
}

// The same attributes as SDrawDevice::SetPen gives the GC.
bool SDrawing::BatchPen(SDrawPen* pen) {
  if (pen == nullptr || !TrackBatch()) return pen == nullptr;
  batch->state.line_width = pen->width > 0 ? pen->width : 0;
  batch->state.line_style = pen->dashed ? LineOnOffDash : LineSolid;
  batch->state.cap_style = CapNotLast;
  batch->state.join_style = JoinRound;
  batch->state.foreground = XPixel(pen->colour);
  return true;
}

bool SDrawing::BatchBrush(SDrawBrush* newBrush) {
  if (newBrush == nullptr || !TrackBatch()) return newBrush == nullptr;
  batch->state.foreground = XPixel(newBrush->EffectiveColour());
  return true;
}

bool SDrawing::Collect(int x, int y, int w, int h, bool outline) {
  if (!TrackBatch()) return false;
  SDrawBatch::Group& g = batch->GroupForState();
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
